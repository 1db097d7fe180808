# Runs the Android link helper as an NDK configure would, without the NDK:
#   cmake -DANDROID_ABI=x86 -DANDROID_STL=c++_static -DHELPER=cmake/OrvikAndroid.cmake -P check_android_settings.cmake
# Fails, with the helper's message, for a C++ runtime other than c++_static.
cmake_minimum_required(VERSION 3.20)
include(${HELPER})
if(NOT "-Wl,-z,max-page-size=16384" IN_LIST ORVIK_ANDROID_LINK_OPTIONS)
  message(FATAL_ERROR "no 16 KB page alignment in '${ORVIK_ANDROID_LINK_OPTIONS}'")
endif()
orvik_android_check_settings()
message(STATUS "Android ${ANDROID_ABI} with ${ANDROID_STL}: ${ORVIK_ANDROID_LINK_OPTIONS}")
