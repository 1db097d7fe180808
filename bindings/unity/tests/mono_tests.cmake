# Read by ctest each time it runs: registers every test the test program
# lists, once under Mono's JIT and once with no JIT at all (`--full-aot`,
# the rule the engine's ahead-of-time players impose), so that a test added
# to the program needs no second list here.
#
# Set by the including file: CMAKE, MONO, PROGRAM, AOT_DIR, PLUGIN_DIR, EXPORT_MAP.
execute_process(COMMAND ${MONO} ${PROGRAM} --list
  OUTPUT_VARIABLE names ERROR_VARIABLE error RESULT_VARIABLE failed)
string(REGEX MATCHALL "[^\n]+" names "${names}")
if(failed OR NOT names)
  # Stands in for the tests that could not be listed, and fails with the reason.
  add_test(OrvikMonoTest.List ${CMAKE} -E echo
    "${PROGRAM} --list gave no test names (exit ${failed}): ${error}")
  set_tests_properties(OrvikMonoTest.List PROPERTIES WILL_FAIL TRUE)
  return()
endif()

get_filename_component(program_name ${PROGRAM} NAME)
set(environment LD_LIBRARY_PATH=${PLUGIN_DIR} ORVIK_EXPORT_MAP=${EXPORT_MAP})
foreach(name IN LISTS names)
  add_test(OrvikMonoTest.${name} ${MONO} --debug ${PROGRAM} ${name})
  set_tests_properties(OrvikMonoTest.${name} PROPERTIES ENVIRONMENT "${environment}")
  add_test(OrvikMonoFullAotTest.${name} ${MONO} --full-aot --debug ${AOT_DIR}/${program_name} ${name})
  set_tests_properties(OrvikMonoFullAotTest.${name} PROPERTIES
    ENVIRONMENT "${environment};MONO_PATH=${AOT_DIR}")
endforeach()
