# The library's folders as layers: one static library per folder, named
# orvik_<folder>, linked only with the layers it uses, every one of them
# below it in ORVIK_LAYER_ORDER (lowest first; folders joined by "|" are
# on one level and may not use each other).
#
#   orvik_add_layer(<folder> [USES <folder>...] SOURCES <file>...)
#
# The libraries are position-independent so that the shared plug-in can be
# made from them.
# The level of `folder` in ORVIK_LAYER_ORDER, -1 for no layer.
function(orvik_layer_level folder out)
  set(found -1)
  set(index 0)
  foreach(level IN LISTS ORVIK_LAYER_ORDER)
    string(REPLACE "|" ";" folders "${level}")
    if(folder IN_LIST folders)
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(orvik_add_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "USES;SOURCES")
  orvik_layer_level(${folder} level)
  if(level EQUAL -1)
    message(FATAL_ERROR "${folder} is not one of the layers ${ORVIK_LAYERS}")
  endif()
  set(target orvik_${folder})
  add_library(${target} STATIC ${layer_SOURCES})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${ORVIK_GENERATED_INCLUDE_DIR})
  target_link_libraries(${target} PUBLIC orvik_flags)
  foreach(used IN LISTS layer_USES)
    orvik_layer_level(${used} used_level)
    if(used_level EQUAL -1 OR NOT used_level LESS level)
      message(FATAL_ERROR "${folder} may use only the layers below it, not ${used} (order: ${ORVIK_LAYER_ORDER})")
    endif()
    target_link_libraries(${target} PUBLIC orvik_${used})
  endforeach()
endfunction()
