# Links a shared library the engine loads the way libOrvikPlugin_osc is
# linked (plugin/CMakeLists.txt): only the names of its export list are
# exported, everything else, the C++ runtime included, stays hidden, and it
# needs no library beside the system's own.
#
#   orvik_link_shared_plugin(<target> <export list>)
#
# The target's entry points live in the static layer libraries, so each name
# listed is given to the linker to pull it (and all it reaches) out of the
# archives. On Windows the list becomes a module-definition file; on macOS an
# exported-symbols file. ORVIK_GLIBC_FLOOR comes from plugin/CMakeLists.txt.
include(${CMAKE_CURRENT_LIST_DIR}/OrvikExports.cmake)

function(orvik_link_shared_plugin target map)
  orvik_read_export_list(${map} symbols)
  if(APPLE)
    list(TRANSFORM symbols PREPEND "_" OUTPUT_VARIABLE macho_names)
    list(JOIN macho_names "\n" macho_lines)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports CONTENT "${macho_lines}\n")
    list(TRANSFORM macho_names PREPEND "-Wl,-u," OUTPUT_VARIABLE pull_exports)
    target_link_options(${target} PRIVATE ${pull_exports}
      -Wl,-exported_symbols_list,${CMAKE_CURRENT_BINARY_DIR}/${target}.exports -Wl,-dead_strip)
  else()
    list(TRANSFORM symbols PREPEND "-Wl,--undefined=" OUTPUT_VARIABLE pull_exports)
    target_link_options(${target} PRIVATE ${pull_exports} -Wl,--gc-sections)
    # RealtimeSanitizer's runtime is linked into the program only; the
    # library finds it there when it is loaded.
    if(NOT ORVIK_SANITIZER STREQUAL "realtime")
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()

  if(WIN32)
    list(JOIN symbols "\n  " def_names)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.def CONTENT "EXPORTS\n  ${def_names}\n")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -static)
  elseif(ANDROID)
    orvik_android_check_settings()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} ${ORVIK_ANDROID_LINK_OPTIONS})
  elseif(ORVIK_GLIBC_FLOOR)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/GlibcFloor.c)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -static-libstdc++ -shared-libgcc
      LINKER:--push-state,--no-as-needed,-l:libpthread.so.0,--pop-state)
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} -static-libstdc++ -static-libgcc)
    if(ORVIK_ANDROID_BASELINE)
      target_link_options(${target} PRIVATE ${ORVIK_ANDROID_LINK_OPTIONS})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
endfunction()
