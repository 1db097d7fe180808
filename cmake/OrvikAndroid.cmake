# Link settings of the plug-in for Android, built with the NDK's toolchain
# file (which sets ANDROID, ANDROID_ABI and ANDROID_STL).
#
# The C++ runtime is linked into the plug-in (c++_static) and kept out of
# its exports by the version script, like every other symbol but the C
# entry points: nothing else has to ship beside the library, and another
# plug-in's runtime can never be bound in its place.
#
# Segments are aligned for 16 KB pages, which newer devices use; the 32-bit
# x86 baseline build links with the same options so that CI checks them.
set(ORVIK_ANDROID_LINK_OPTIONS -Wl,-z,max-page-size=16384)

# Fails the configure for a C++ runtime choice that would give a plug-in
# that needs a library beside it.
function(orvik_android_check_settings)
  if(NOT ANDROID_STL STREQUAL "c++_static")
    message(FATAL_ERROR
      "The plug-in links the C++ runtime statically: configure with -DANDROID_STL=c++_static "
      "(ANDROID_STL is '${ANDROID_STL}')")
  endif()
endfunction()
