# Cross-building pixfold.exe for 64-bit Windows with Debian's mingw-w64
# (the -posix compilers, whose std::thread and std::mutex pixfold uses).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#         -DPIXFOLD_WINDOWS_PREFIX=PREFIX
# where PREFIX holds the image libraries built for Windows (scripts/windows.sh
# builds them). Programs run at build time (64tass, cmake -P) are the build
# machine's own; programs built here run under Wine (tests, gtest discovery).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PIXFOLD_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PIXFOLD_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIXFOLD_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PIXFOLD_MINGW}-windres)
set(CMAKE_AR ${PIXFOLD_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PIXFOLD_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH ${PIXFOLD_WINDOWS_PREFIX} /usr/${PIXFOLD_MINGW})
# Seen again by the compiler checks, which read this file anew.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PIXFOLD_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Only archives: an import library would make the program need a DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)

find_program(PIXFOLD_WINE wine)
if(PIXFOLD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PIXFOLD_WINE})
endif()

# The native build's optimisation: at -O3 GCC 12 raises false alarms in
# libstdc++'s string code (-Wrestrict), which warnings as errors stop at.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the Release build")

# One program with nothing to load beside it: libstdc++, libgcc and
# winpthreads linked in. No link time in the header, so that the same
# sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# Stripped at the link (strip afterwards would stamp the time again).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
