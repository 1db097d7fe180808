# Compares the plug-in's exported symbols with the export list: a lost
# extern "C", a leaked C++ or runtime symbol, or a missing entry point fails.
# ELF libraries are read with nm, Windows DLLs with objdump's export table.
#   cmake -DLIBRARY=path/to/lib.so -DMAP=path/to/list.map -DNM=nm -P check_exports.cmake
#   cmake -DLIBRARY=path/to/lib.dll -DMAP=path/to/list.map -DOBJDUMP=objdump -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/OrvikExports.cmake)
orvik_read_export_list(${MAP} expected)
list(SORT expected)

if(LIBRARY MATCHES "\\.dll$")
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${LIBRARY}")
  endif()
  # The name table's rows: "\t[   3] Orvik_delete".
  string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [A-Za-z_][A-Za-z0-9_]*[\r\n]" rows "${listing}")
  orvik_names_of_rows("^.*\\] ([A-Za-z0-9_]+).*$" actual ${rows})
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" listing "${listing}")
  set(actual "")
  foreach(line IN LISTS listing)
    if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
      list(APPEND actual ${CMAKE_MATCH_1})
    endif()
  endforeach()
endif()
list(SORT actual)

if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exported symbols differ from the export list\n  expected: ${expected}\n  actual:   ${actual}")
endif()
list(LENGTH actual count)
message(STATUS "${count} symbols exported, as listed")
