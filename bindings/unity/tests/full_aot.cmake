# Compiles a program and every assembly it loads, the framework's included,
# to full ahead-of-time images in AOT_DIR, for `mono --full-aot` with
# MONO_PATH=AOT_DIR. The system's assemblies are copied there rather than
# compiled where they are installed, and each is compiled again only when
# the installed file changes: the framework takes half a minute, the
# program a fraction of a second.
#
#   cmake -DMONO=mono -DCLOSURE=AssemblyClosure.exe -DPROGRAM=Program.exe
#         -DAOT_DIR=dir -DSTAMP=file -P full_aot.cmake
foreach(var MONO CLOSURE PROGRAM AOT_DIR STAMP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "full_aot.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${MONO} ${CLOSURE} ${PROGRAM}
  OUTPUT_VARIABLE assemblies RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not list the assemblies ${PROGRAM} loads")
endif()
string(REGEX MATCHALL "[^\n]+" assemblies "${assemblies}")

file(MAKE_DIRECTORY ${AOT_DIR}/tmp)
foreach(source IN LISTS assemblies)
  get_filename_component(name ${source} NAME)
  set(copy ${AOT_DIR}/${name})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${source} ${copy}
    RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(NOT differs AND EXISTS ${copy}.so)
    continue()
  endif()
  # An image left from another version of the assembly would be refused
  # at run time; it goes before its assembly is replaced.
  file(REMOVE ${copy}.so)
  file(COPY ${source} DESTINATION ${AOT_DIR})
  # The symbol files give failures their source lines.
  if(EXISTS ${source}.mdb)
    file(COPY ${source}.mdb DESTINATION ${AOT_DIR})
  endif()
  message(STATUS "Compiling ${name} ahead of time")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MONO_PATH=${AOT_DIR}
      ${MONO} --debug --aot=full,temp-path=${AOT_DIR}/tmp ${copy}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
  if(failed OR NOT EXISTS ${copy}.so)
    message(FATAL_ERROR "mono --aot=full ${name} failed:\n${log}")
  endif()
endforeach()
file(TOUCH ${STAMP})
