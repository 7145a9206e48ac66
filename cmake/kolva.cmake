# Build helpers shared by every target of the project.

if(KOLVA_WARNINGS_AS_ERRORS)
  add_compile_options(-Wall -Wextra -Wpedantic -Werror)
else()
  add_compile_options(-Wall -Wextra -Wpedantic)
endif()

# GCC 12 reports a false -Wrestrict inside libstdc++'s std::string at -O2 and above (GCC bug
# 105329); it stays a warning so that the optimised build is not refused for library code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-error=restrict)
endif()

if(KOLVA_SANITIZE)
  # No vptr check: WebKit is built without RTTI and runs our copies of the libstdc++ templates
  # (shared_ptr's release) on its own objects, which the check then reports wrongly.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every object of a fuzzing build carries libFuzzer's coverage hooks and both sanitizers; the
# fuzz targets themselves link libFuzzer's main.
if(KOLVA_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# A static library made of every .cpp file in the given folders (relative to the source root).
# Sources are globbed so that a new file needs no edit here.
function(kolva_glob_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  if(NOT sources)
    set(empty ${CMAKE_BINARY_DIR}/generated/${name}_empty.cpp)
    file(WRITE ${empty} "// ${name} has no sources yet.\n")
    set(sources ${empty})
  endif()
  add_library(${name} STATIC ${sources})
endfunction()
