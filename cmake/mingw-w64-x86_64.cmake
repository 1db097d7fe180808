# Windows x86-64, cross-built with Debian's mingw-w64 (the POSIX-threads
# flavour, which std::thread needs). Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Needs g++-mingw-w64-x86-64-posix; the tests run under Debian's wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthread are linked into every binary, so
# that the plug-in and the test programs need no DLL beside them but the
# system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (Debian keeps its loader in /usr/lib/wine),
# quietly, in a prefix of the build tree's own that the tests' build makes
# once (tests/CMakeLists.txt). Wine's Mono and Gecko are never wanted.
find_program(ORVIK_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(ORVIK_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
set(ORVIK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR
  env WINEPREFIX=${ORVIK_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${ORVIK_WINE})

# The project's options for this target (GoogleTest from source, no demo
# host, no Mono) are set by the mingw64 preset of CMakePresets.json.
