# The plug-in for any DSP: one call makes libOrvikPlugin_<name> around a
# DSP class, with the C entry points of plugin/OrvikEntryPoints.h.
#
#   orvik_add_plugin(NAME <name> DSP <target> CLASS <class> HEADER <header>)
#
# <target> is the library that holds the class (orvik_dsp for the DSPs of
# dsp/), <header> declares it (as included from the project root) and
# <class> is a `dsp` with a default constructor. The call writes the
# library's one DSP-specific source, the factory plugin_dsp::make()
# (plugin/PluginDsp.h), and makes:
#   orvik_plugin_dsp_<name>  a static library of that factory alone, for
#                            programs that link the layers and call the
#                            entry points in-process;
#   OrvikPlugin_<name>       the library the engine loads (its export lists
#                            written from the entry-point list; the iOS
#                            archive on iOS), through orvik_add_engine_library.
# Every name is appended to the global property ORVIK_PLUGINS, in call order.
function(orvik_add_plugin)
  cmake_parse_arguments(PARSE_ARGV 0 plugin "" "NAME;DSP;CLASS;HEADER" "")
  foreach(argument NAME DSP CLASS HEADER)
    if(NOT plugin_${argument})
      message(FATAL_ERROR "orvik_add_plugin: ${argument} is missing")
    endif()
  endforeach()
  if(NOT plugin_NAME MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "orvik_add_plugin: the name '${plugin_NAME}' is not lower-case letters, digits and _")
  endif()
  set(target OrvikPlugin_${plugin_NAME})
  set(factory ${CMAKE_CURRENT_BINARY_DIR}/${target}_dsp.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/plugin/PluginDsp.cpp.in ${factory} @ONLY)

  add_library(orvik_plugin_dsp_${plugin_NAME} STATIC ${factory})
  set_target_properties(orvik_plugin_dsp_${plugin_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(orvik_plugin_dsp_${plugin_NAME} PUBLIC ${plugin_DSP})

  set(entry_point_list ${PROJECT_SOURCE_DIR}/plugin/OrvikEntryPoints.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${entry_point_list})
  orvik_read_entry_points(${entry_point_list} symbols)
  set(map ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  orvik_write_version_script(${map} ${symbols})
  # The factory's source goes into the library itself, so the linker needs
  # no archive order to find it.
  orvik_add_engine_library(${target} "${PROJECT_SOURCE_DIR}/plugin/PluginLibrary.cpp;${factory}"
    "orvik_plugin;${plugin_DSP}" mixer ${map} ${symbols})
  set_property(GLOBAL APPEND PROPERTY ORVIK_PLUGINS ${plugin_NAME})
endfunction()
