# How a library the engine loads is linked: libOrvikPlugin_osc
# (plugin/CMakeLists.txt, its exports from plugin/OrvikEntryPoints.h) and
# libAudioPluginOrvik (mixer/CMakeLists.txt, its exports from
# mixer/AudioPluginOrvik.map). Each exports exactly the names of its list;
# everything else, the C++ runtime included, stays hidden, and it needs no
# library beside the system's own.
#
#   orvik_link_shared_plugin(<target> <version script> <symbol>...)
#
# (orvik_add_engine_library, at the end, makes such a library and links it.)
#
# The entry points live in the static layer libraries, so each symbol is
# named to the linker to pull it (and all it reaches) out of the archives.
# The version script is the list the GNU linkers read; on Windows the
# symbols become a module-definition file, on macOS an exported-symbols
# file, both written into the calling folder's build folder.
include(${CMAKE_CURRENT_LIST_DIR}/OrvikExports.cmake)

# The oldest glibc an x86-64 Linux library loads on (plugin/GlibcFloor.c
# says how); a test checks every GLIBC_ version each library needs against
# it. Sanitizer builds keep the plain runtime: they never ship.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
   AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT ANDROID AND NOT ORVIK_SANITIZER_FLAGS)
  set(ORVIK_GLIBC_FLOOR 2.31)
else()
  set(ORVIK_GLIBC_FLOOR "")
endif()

function(orvik_link_shared_plugin target map)
  set(symbols ${ARGN})
  if(NOT symbols)
    message(FATAL_ERROR "${target}: no symbol to export")
  endif()

  if(APPLE)
    # Mach-O names carry a leading underscore.
    list(TRANSFORM symbols PREPEND "_" OUTPUT_VARIABLE macho_names)
    list(JOIN macho_names "\n" macho_lines)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports CONTENT "${macho_lines}\n")
    list(TRANSFORM macho_names PREPEND "-Wl,-u," OUTPUT_VARIABLE pull_exports)
    target_link_options(${target} PRIVATE
      ${pull_exports}
      -Wl,-exported_symbols_list,${CMAKE_CURRENT_BINARY_DIR}/${target}.exports
      -Wl,-dead_strip)
  else()
    # RealtimeSanitizer's runtime is linked into the program only; the
    # library finds it there when it is loaded.
    set(no_undefined -Wl,--no-undefined)
    if(ORVIK_SANITIZER STREQUAL "realtime")
      set(no_undefined "")
    endif()
    list(TRANSFORM symbols PREPEND "-Wl,--undefined=" OUTPUT_VARIABLE pull_exports)
    target_link_options(${target} PRIVATE
      ${pull_exports}
      ${no_undefined}
      -Wl,--gc-sections)
  endif()

  if(WIN32)
    # The name DllImport and the engine look for has no "lib". Windows has
    # no version script: a module-definition file names the exports. The C
    # and C++ runtimes and winpthread are linked in, so the DLL needs no DLL
    # but the system's own.
    list(JOIN symbols "\n  " def_names)
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.def CONTENT "EXPORTS\n  ${def_names}\n")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -static)
  elseif(ANDROID)
    # The NDK links the C++ runtime itself, statically with c++_static.
    orvik_android_check_settings()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map} ${ORVIK_ANDROID_LINK_OPTIONS})
  elseif(ORVIK_GLIBC_FLOOR)
    # The C++ runtime linked in; the unwinder is the system's shared
    # libgcc_s.so.1 (part of every glibc system), as its static copy looks
    # frames up with a function of glibc 2.35.
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/plugin/GlibcFloor.c)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${map}
      -static-libstdc++ -shared-libgcc
      LINKER:--push-state,--no-as-needed,-l:libpthread.so.0,--pop-state)
  elseif(NOT APPLE)
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${map}
      -static-libstdc++ -static-libgcc)
    if(ORVIK_ANDROID_BASELINE)
      target_link_options(${target} PRIVATE ${ORVIK_ANDROID_LINK_OPTIONS})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${map})
endfunction()

# iOS players link native code into the app: there a library the engine
# loads is instead one static archive of its own source and the objects of
# every layer except `other_top_layer` (the other library's top layer), so
# that it is the one archive the Xcode project needs. Configured for an iOS
# toolchain (-DCMAKE_SYSTEM_NAME=iOS with Xcode); not compiled here.
#
#   orvik_add_ios_archive(<target> <source> <other top layer>)
function(orvik_add_ios_archive target source other_top_layer)
  add_library(${target} STATIC ${source})
  foreach(layer IN LISTS ORVIK_LAYERS)
    if(TARGET orvik_${layer} AND NOT layer STREQUAL other_top_layer)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:orvik_${layer}>)
    endif()
  endforeach()
  target_link_libraries(${target} PRIVATE orvik_flags)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${ORVIK_GENERATED_INCLUDE_DIR})
endfunction()

# A library the engine loads, made from `source` over the `layers` target
# with `symbols` exported through the version script `map`: the iOS
# archive (without `other_top_layer`), a loadable bundle on macOS (as the
# Unity Editor and player there load native plug-ins; universal when
# configured with CMAKE_OSX_ARCHITECTURES "arm64;x86_64"), a shared library
# elsewhere.
#
#   orvik_add_engine_library(<target> <source> <layers> <other top layer> <map> <symbol>...)
function(orvik_add_engine_library target source layers other_top_layer map)
  if(CMAKE_SYSTEM_NAME STREQUAL "iOS")
    orvik_add_ios_archive(${target} ${source} ${other_top_layer})
    return()
  elseif(APPLE)
    add_library(${target} MODULE ${source})
    set_target_properties(${target} PROPERTIES BUNDLE TRUE BUNDLE_EXTENSION bundle PREFIX "")
  else()
    add_library(${target} SHARED ${source})
  endif()
  target_link_libraries(${target} PRIVATE ${layers})
  orvik_link_shared_plugin(${target} ${map} ${ARGN})
endfunction()
