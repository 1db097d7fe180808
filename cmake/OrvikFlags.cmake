# Flags every target of the project shares.
#
# The signal path must give the same bits everywhere it runs: no fast-math,
# no contraction of a*b+c into fused multiply-adds.
add_library(orvik_flags INTERFACE)
target_compile_options(orvik_flags INTERFACE
  -ffp-contract=off
  -fno-fast-math
  -fvisibility=hidden
  $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>)

# The warnings every target is held to, C++ ones for C++ only. With
# ORVIK_WERROR (CI, make test) any of them fails the build.
option(ORVIK_WERROR "Treat compiler warnings as errors" OFF)
target_compile_options(orvik_flags INTERFACE
  -Wall -Wextra -Wshadow
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor -Woverloaded-virtual -Wold-style-cast>
  $<$<BOOL:${ORVIK_WERROR}>:-Werror>)

# The flags of the one sanitizer family ORVIK_SANITIZER names (checked in
# the top CMakeLists.txt): "address" is AddressSanitizer with
# UndefinedBehaviorSanitizer, and includes LeakSanitizer.
set(ORVIK_SANITIZER_FLAGS "")
if(ORVIK_SANITIZER STREQUAL "address")
  list(APPEND ORVIK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NOT ORVIK_SANITIZER STREQUAL "none")
  list(APPEND ORVIK_SANITIZER_FLAGS -fsanitize=${ORVIK_SANITIZER})
endif()
if(ORVIK_SANITIZER_FLAGS)
  list(APPEND ORVIK_SANITIZER_FLAGS -fno-omit-frame-pointer)
  add_compile_options(${ORVIK_SANITIZER_FLAGS})
  add_link_options(${ORVIK_SANITIZER_FLAGS})
endif()
# The fuzzers need every object instrumented for coverage; only their own
# executables link the fuzzing engine (-fsanitize=fuzzer, in fuzz/).
if(ORVIK_BUILD_FUZZERS)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
