# Read by ctest each time it runs: registers every test the test program
# lists, once under Mono's JIT and once with no JIT at all (`--full-aot`,
# the rule the engine's ahead-of-time players impose), so that a test added
# to the program needs no second list here.
#
# Each line of the listing is a test's name, then the conditions it runs
# under, if any:
#   without-library   where the plug-in cannot be found: the search path
#                     names an empty folder, NO_LIBRARY_DIR
#   with-render-tool  only when the build made orvik_render (RENDER), which
#                     the test runs
#
# Set by the including file: CMAKE, MONO, PROGRAM, AOT_DIR, PLUGIN_DIR,
# NO_LIBRARY_DIR, EXPORT_MAP, HEADER, API_XML (the scripts' XML documentation),
# RENDER (empty without the tool), MIDI_SAMPLE (the MIDI file the render
# tool's page shows), and for the mixer library MIXER_DIR and
# MIXER_EXPORT_MAP.
cmake_policy(VERSION 3.20)

# Stands in for tests that could not be registered, and fails with the reason.
function(mono_test_failure name reason)
  add_test(${name} ${CMAKE} -E echo "${reason}")
  set_tests_properties(${name} PROPERTIES WILL_FAIL TRUE)
endfunction()

execute_process(COMMAND ${MONO} ${PROGRAM} --list
  OUTPUT_VARIABLE listing ERROR_VARIABLE error RESULT_VARIABLE failed)
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
if(failed OR NOT lines)
  mono_test_failure(OrvikMonoTest.List "${PROGRAM} --list gave no test names (exit ${failed}): ${error}")
  return()
endif()

get_filename_component(program_name ${PROGRAM} NAME)
foreach(line IN LISTS lines)
  separate_arguments(conditions UNIX_COMMAND "${line}")
  list(POP_FRONT conditions name)
  set(library_dir ${PLUGIN_DIR}:${MIXER_DIR})
  if("without-library" IN_LIST conditions)
    file(MAKE_DIRECTORY ${NO_LIBRARY_DIR})
    set(library_dir ${NO_LIBRARY_DIR})
    list(REMOVE_ITEM conditions without-library)
  endif()
  if("with-render-tool" IN_LIST conditions)
    if(NOT RENDER)
      continue()
    endif()
    list(REMOVE_ITEM conditions with-render-tool)
  endif()
  if(conditions)
    mono_test_failure(OrvikMonoTest.${name} "${name}: unknown test conditions: ${conditions}")
    continue()
  endif()

  set(environment LD_LIBRARY_PATH=${library_dir} ORVIK_EXPORT_MAP=${EXPORT_MAP} ORVIK_HEADER=${HEADER}
    ORVIK_MIXER_EXPORT_MAP=${MIXER_EXPORT_MAP} ORVIK_API_XML=${API_XML} ORVIK_RENDER=${RENDER}
    ORVIK_MIDI_SAMPLE=${MIDI_SAMPLE})
  add_test(OrvikMonoTest.${name} ${MONO} --debug ${PROGRAM} ${name})
  set_tests_properties(OrvikMonoTest.${name} PROPERTIES ENVIRONMENT "${environment}")
  add_test(OrvikMonoFullAotTest.${name} ${MONO} --full-aot --debug ${AOT_DIR}/${program_name} ${name})
  set_tests_properties(OrvikMonoFullAotTest.${name} PROPERTIES
    ENVIRONMENT "${environment};MONO_PATH=${AOT_DIR}")
endforeach()
