# The library's exports come from one list, plugin/OrvikEntryPoints.h; the
# export lists the linkers read are written from it.

# The name each of `rows` holds: what `regex`'s first group matches in it.
function(orvik_names_of_rows regex out)
  set(names "")
  foreach(row IN LISTS ARGN)
    string(REGEX REPLACE "${regex}" "\\1" name "${row}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The exported names: the symbol of each X(symbol, member) line of the list.
function(orvik_read_entry_points header out)
  # Read whole: as lines, the backslash that ends each would escape the
  # list separator after it.
  file(READ ${header} text)
  string(REGEX MATCHALL "\n[ \t]*X\\([A-Za-z_][A-Za-z0-9_]*," rows "${text}")
  orvik_names_of_rows("^\n[ \t]*X\\(([A-Za-z0-9_]+),$" symbols ${rows})
  if(NOT symbols)
    message(FATAL_ERROR "${header} lists no entry point")
  endif()
  set(${out} ${symbols} PARENT_SCOPE)
endfunction()

# A version script that exports `symbols...` and hides everything else;
# written only when it changes, so that nothing relinks for nothing.
function(orvik_write_version_script path)
  list(JOIN ARGN ";\n    " names)
  file(CONFIGURE OUTPUT ${path} CONTENT "{\n  global:\n    ${names};\n  local:\n    *;\n};\n")
endfunction()

# The names a version script exports: every "name;" line of its list.
function(orvik_read_export_list map out)
  file(STRINGS ${map} lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*;")
  set(symbols "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]+([A-Za-z0-9_]+);.*" "\\1" symbol "${line}")
    list(APPEND symbols ${symbol})
  endforeach()
  set(${out} ${symbols} PARENT_SCOPE)
endfunction()
