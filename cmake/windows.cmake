# Dependencies of the Windows build (cmake/mingw-w64.cmake). Debian packages nlohmann/json and
# ICU for the build machine only; nlohmann/json is header-only and is used as it is. Of ICU the
# core uses headers everywhere but needs the library only for the URL host parser and Unicode
# white space, which no Windows test executable links; the program itself is not built here.
# Only the two header folders are put on the include path, never the build machine's
# /usr/include, whose C library headers would shadow MinGW's.
set(KOLVA_HOST_HEADERS ${CMAKE_BINARY_DIR}/generated/host-headers)
foreach(folder nlohmann unicode)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing (scripts/setup.sh installs it)")
  endif()
  file(MAKE_DIRECTORY ${KOLVA_HOST_HEADERS})
  file(CREATE_LINK /usr/include/${folder} ${KOLVA_HOST_HEADERS}/${folder} SYMBOLIC)
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${KOLVA_HOST_HEADERS})
add_library(kolva_icu_headers INTERFACE IMPORTED)
target_include_directories(kolva_icu_headers SYSTEM INTERFACE ${KOLVA_HOST_HEADERS})
target_compile_definitions(kolva_icu_headers INTERFACE U_STATIC_IMPLEMENTATION)
set(KOLVA_ICU kolva_icu_headers)

# Windows 10 and later.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# GoogleTest built from Debian's source package (googletest) with the cross compiler.
macro(kolva_googletest_from_source)
  set(KOLVA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KOLVA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main gmock gmock_main)
    target_compile_options(${target} PRIVATE -w)
  endforeach()
endmacro()
