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
#
# The project's options for this target (GoogleTest from source, no demo
# host, no Mono, the Android link settings it stands in for arm64-v8a
# with) are set by the aarch64 preset of CMakePresets.json.
