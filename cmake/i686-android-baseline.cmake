# 32-bit x86 with the Android x86 ABI's baseline: i686 with SSSE3, and SSE
# (not x87) for all floating point, so float arithmetic is done in single
# precision exactly as on x86-64. Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-android-baseline.cmake
# Needs Debian's g++-multilib.
set(ORVIK_I686_FLAGS "-m32 -march=i686 -mssse3 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${ORVIK_I686_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${ORVIK_I686_FLAGS}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The plug-in links with the Android build's options (16 KB pages).
set(ORVIK_ANDROID_BASELINE ON CACHE BOOL "" FORCE)
# Debian ships GoogleTest prebuilt for the host architecture only.
set(ORVIK_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
# The demo host needs libsndfile, which is not installed for i386.
set(ORVIK_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
# Mono here is 64-bit: it cannot load the 32-bit plug-in.
set(ORVIK_BUILD_MONO_TESTS OFF CACHE BOOL "" FORCE)
