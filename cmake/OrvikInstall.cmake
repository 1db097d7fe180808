# What a C or C++ build needs to use the libraries the engine loads, in
# this tree (add_subdirectory) or installed (cmake --install, then
# find_package(Orvik CONFIG) or pkg-config's orvik.pc).
#
#   orvik_publish_library(<target> HEADERS <header>...)
#
# gives <target> its usage requirements (the include directory its headers
# are found under, in the build tree and installed), the alias
# Orvik::<target> and its install rules, and adds it to the published list.
# The headers are paths from the project's root, installed under
# include/orvik/ keeping their folder, so that `#include "plugin/OrvikPlugin.h"`
# reads the same in the tree and installed. After every library is
# published, orvik_install_package() writes the package files for the list.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ORVIK_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/orvik)
set(ORVIK_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvik)

function(orvik_publish_library target)
  cmake_parse_arguments(PARSE_ARGV 1 published "" "" "HEADERS")
  # iOS archives go into the app through the engine's Xcode project.
  if(CMAKE_SYSTEM_NAME STREQUAL "iOS")
    return()
  endif()
  target_include_directories(${target} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${ORVIK_GENERATED_INCLUDE_DIR}>
    $<INSTALL_INTERFACE:${ORVIK_INSTALL_INCLUDE_DIR}>)
  add_library(Orvik::${target} ALIAS ${target})
  set_property(GLOBAL APPEND PROPERTY ORVIK_PUBLISHED_LIBRARIES ${target})

  install(TARGETS ${target} EXPORT OrvikTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(header IN LISTS published_HEADERS)
    if(EXISTS ${ORVIK_GENERATED_INCLUDE_DIR}/${header})
      set(file ${ORVIK_GENERATED_INCLUDE_DIR}/${header})
    else()
      set(file ${PROJECT_SOURCE_DIR}/${header})
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${file} DESTINATION ${ORVIK_INSTALL_INCLUDE_DIR}/${folder})
  endforeach()
endfunction()

# The CMake package (OrvikConfig.cmake, its version file and the exported
# targets) and orvik.pc, for every published library.
function(orvik_install_package)
  get_property(libraries GLOBAL PROPERTY ORVIK_PUBLISHED_LIBRARIES)
  if(NOT libraries)  # iOS: nothing to install
    return()
  endif()
  install(EXPORT OrvikTargets NAMESPACE Orvik:: DESTINATION ${ORVIK_INSTALL_CMAKE_DIR})
  set(config ${PROJECT_BINARY_DIR}/OrvikConfig.cmake)
  file(WRITE ${config} "include(\"\${CMAKE_CURRENT_LIST_DIR}/OrvikTargets.cmake\")\n")
  # 0.x: a new minor version may change the interface.
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvikConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${config} ${PROJECT_BINARY_DIR}/OrvikConfigVersion.cmake DESTINATION ${ORVIK_INSTALL_CMAKE_DIR})

  # The prefix found from the file's own place, so that an install into
  # any prefix (cmake --install --prefix) is right.
  file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  list(TRANSFORM libraries PREPEND "-l" OUTPUT_VARIABLE link_flags)
  list(JOIN link_flags " " link_flags)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/orvik.pc CONTENT "\
prefix=\${pcfiledir}/${pc_to_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: Orvik
Description: The osc DSP and its voice allocator, with the engine's Audio Mixer effects
Version: ${PROJECT_VERSION}
Libs: -L\${libdir} ${link_flags}
Cflags: -I\${includedir}/orvik
")
  install(FILES ${PROJECT_BINARY_DIR}/orvik.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
