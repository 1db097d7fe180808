# Flags every target of the project shares.
#
# The signal path must give the same bits everywhere it runs: no fast-math,
# no contraction of a*b+c into fused multiply-adds.
add_library(orvik_flags INTERFACE)
target_compile_options(orvik_flags INTERFACE
  -ffp-contract=off
  -fno-fast-math
  -fvisibility=hidden
  $<$<COMPILE_LANGUAGE:CXX>:-fvisibility-inlines-hidden>
  -Wall -Wextra)

if(ORVIK_SANITIZE)
  set(ORVIK_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${ORVIK_SANITIZER_FLAGS})
  add_link_options(${ORVIK_SANITIZER_FLAGS})
endif()
