# The entry-point list (plugin/OrvikEntryPoints.h) names every function the
# public header declares for export, in the header's order, and no other.
#   cmake -DHEADER=plugin/OrvikPlugin.h -DLIST=plugin/OrvikEntryPoints.h -P check_entry_point_list.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/OrvikExports.cmake)
orvik_read_entry_points(${LIST} listed)

# Each declaration starts a line: "ORVIK_EXPORT <type> <name>(".
file(READ ${HEADER} text)
string(REGEX MATCHALL "\nORVIK_EXPORT [^(;#]*\\(" declarations "${text}")
orvik_names_of_rows("^.*[ *]([A-Za-z_][A-Za-z0-9_]*)\\($" declared ${declarations})

if(NOT declared STREQUAL listed)
  string(REPLACE ";" " " declared "${declared}")
  string(REPLACE ";" " " listed "${listed}")
  message(FATAL_ERROR "the entry-point list differs from the header's declarations\n"
    "  declared in ${HEADER}: ${declared}\n  listed in ${LIST}: ${listed}")
endif()
list(LENGTH listed count)
message(STATUS "${count} entry points, declared and listed alike")
