# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix, the
# flavour with POSIX threads, which std::thread needs). The test executables run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KOLVA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KOLVA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KOLVA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KOLVA_MINGW_TRIPLET}-windres)

# Libraries and headers of the target only; programs (the build tools) of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KOLVA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own run-time libraries are linked in, so that an executable needs no DLL from
# the compiler next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest and test discovery run the executables through Wine.
find_program(KOLVA_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KOLVA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KOLVA_WINE})
endif()
