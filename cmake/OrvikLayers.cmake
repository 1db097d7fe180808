# The library's folders as layers: one static library per folder, named
# orvik_<folder>, linked only with the layers it uses, every one of them
# below it in ORVIK_LAYERS (lowest first).
#
#   orvik_add_layer(<folder> [USES <folder>...] SOURCES <file>...)
#
# The libraries are position-independent so that the shared plug-in can be
# made from them.
function(orvik_add_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;SOURCES")
  list(FIND ORVIK_LAYERS ${folder} level)
  if(level EQUAL -1)
    message(FATAL_ERROR "${folder} is not one of the layers ${ORVIK_LAYERS}")
  endif()
  set(target orvik_${folder})
  add_library(${target} STATIC ${layer_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC orvik_flags)
  foreach(used IN LISTS layer_USES)
    list(FIND ORVIK_LAYERS ${used} used_level)
    if(used_level EQUAL -1 OR NOT used_level LESS level)
      message(FATAL_ERROR "${folder} may use only the layers below it, not ${used} (order: ${ORVIK_LAYERS})")
    endif()
    target_link_libraries(${target} PUBLIC orvik_${used})
  endforeach()
endfunction()
