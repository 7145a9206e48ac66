# Settings of the build: defaults from config/settings.json, each overridable as a cache
# variable, turned into one generated header for the back end (the front end's build reads the
# same values).
# KOLVA_SETTING_KEYS is the one list of their names, for the front end's settings file too.
file(READ ${CMAKE_SOURCE_DIR}/config/settings.json KOLVA_SETTINGS_JSON)
set(KOLVA_SETTING_KEYS site_origin default_api_origin default_dashboard_origin hosted_token_prefix
                       mcp_key_prefix provider_api_url)
foreach(key IN LISTS KOLVA_SETTING_KEYS)
  string(TOUPPER "KOLVA_${key}" var)
  string(JSON value GET "${KOLVA_SETTINGS_JSON}" ${key})
  set(${var} "${value}" CACHE STRING "Build setting ${key}")
endforeach()

string(LENGTH "${KOLVA_HOSTED_TOKEN_PREFIX}" prefix_length)
if(NOT prefix_length EQUAL 9)
  message(FATAL_ERROR "KOLVA_HOSTED_TOKEN_PREFIX must have nine characters")
endif()
string(LENGTH "${KOLVA_MCP_KEY_PREFIX}" prefix_length)
if(NOT prefix_length EQUAL 7)
  message(FATAL_ERROR "KOLVA_MCP_KEY_PREFIX must have seven characters")
endif()

configure_file(${CMAKE_SOURCE_DIR}/config/settings.h.in
               ${CMAKE_BINARY_DIR}/generated/config/settings.h @ONLY)
