# 64-bit ARM Linux, cross-built; the tests run under qemu-user. Use with
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# The compiler is Debian's clang-14 targeting aarch64, over GCC's arm64
# cross runtime (libstdc++-12-dev-arm64-cross) and binutils: Debian's
# g++-aarch64-linux-gnu cannot be installed beside g++-multilib, which the
# 32-bit x86 build needs. Clang is also what the Android NDK builds the
# arm64-v8a plug-in with. Like GCC, it contracts a*b+c into fused
# multiply-adds on ARM unless told not to; the project's flags tell it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ORVIK_AARCH64_TARGET aarch64-linux-gnu)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${ORVIK_AARCH64_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ORVIK_AARCH64_TARGET})
set(CMAKE_AR /usr/bin/aarch64-linux-gnu-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/aarch64-linux-gnu-ranlib CACHE FILEPATH "")
set(CMAKE_NM /usr/bin/aarch64-linux-gnu-nm CACHE FILEPATH "")
set(CMAKE_OBJDUMP /usr/bin/aarch64-linux-gnu-objdump CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

# Debian ships GoogleTest prebuilt for the host only; there is no
# libsndfile or Mono for this target.
set(ORVIK_GTEST_FROM_SOURCE ON CACHE BOOL "" FORCE)
set(ORVIK_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
set(ORVIK_BUILD_MONO_TESTS OFF CACHE BOOL "" FORCE)
# It stands in for Android's arm64-v8a here: the plug-in links with the
# Android build's options (16 KB pages), and a test checks them.
set(ORVIK_ANDROID_BASELINE ON CACHE BOOL "" FORCE)
