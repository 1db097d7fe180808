# Shared by the binary checks: runs objdump with one option on LIBRARY and
# hands back what it printed, failing the check when objdump cannot read it.
function(orvik_read_objdump option output)
  execute_process(COMMAND ${OBJDUMP} ${option} ${LIBRARY}
    OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()
