# The include rule: a module includes only itself and the modules below it, so that the core
# builds without the desktop shell and every backend can be swapped.
#   common  <  bridge  <  platform (interfaces and backends)  <  config  <  store  <  net  <  agent
#   <  shell  <  main;  platform/gtk (the web-view shell) sees the bridge, platform and config;
#   url (the URL parser) sees common alone and is seen from store upwards.
# Run as a script:  cmake -DKOLVA_SOURCE_DIR=<repo> -P cmake/check_include_rule.cmake
# It prints every include that climbs and fails when there is one.
cmake_minimum_required(VERSION 3.25)

set(allowed_common common)
set(allowed_url common url)
set(allowed_bridge common bridge)
set(allowed_platform common bridge platform)
set(allowed_gtk common bridge platform gtk config)
set(allowed_config common platform config)
set(allowed_store common url bridge platform config store)
set(allowed_net common url bridge platform config store net)
set(allowed_agent common url bridge platform config store net agent)
set(allowed_shell common url bridge platform config store net agent shell)
set(allowed_main common url bridge platform gtk config store net agent shell main)

# The module of a path relative to the repository ("src/net/http.cpp" -> net), or of an include
# ("platform/gtk/ipc.h" -> gtk). Empty for anything outside the modules.
function(kolva_module_of path out)
  string(REGEX REPLACE "^src/" "" path "${path}")
  if(path MATCHES "^platform/gtk/")
    set(${out} gtk PARENT_SCOPE)
  elseif(path MATCHES "^(common|url|bridge|platform|config|store|net|agent|shell|main)/")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

if(NOT KOLVA_SOURCE_DIR)
  message(FATAL_ERROR "check_include_rule: pass -DKOLVA_SOURCE_DIR=<repository>")
endif()
file(GLOB_RECURSE sources RELATIVE ${KOLVA_SOURCE_DIR}
  ${KOLVA_SOURCE_DIR}/src/*.h ${KOLVA_SOURCE_DIR}/src/*.cpp
  ${KOLVA_SOURCE_DIR}/config/*.h ${KOLVA_SOURCE_DIR}/config/*.cpp)

set(climbs "")
foreach(source IN LISTS sources)
  kolva_module_of(${source} module)
  if(NOT module)
    continue()
  endif()
  file(STRINGS ${KOLVA_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
    kolva_module_of(${included} target)
    if(target AND NOT target IN_LIST allowed_${module})
      string(APPEND climbs "  ${source}: ${module} includes ${target} (\"${included}\")\n")
    endif()
  endforeach()
endforeach()

if(climbs)
  message(FATAL_ERROR "Includes that climb the module order:\n${climbs}")
endif()
list(LENGTH sources count)
message(STATUS "Include rule: ${count} files, no include climbs")
