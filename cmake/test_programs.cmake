# How ctest runs a GoogleTest program.
#
# BREVAKI_TEST_SHARDS=N (the dev and asan presets set 8) runs each program as N ctest tests, each
# running every Nth case through GoogleTest's own sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX).
# A process per case costs more than most cases do, above all under the sanitizers, whose start-up
# and leak check come with every process; eight shards per program keep both cores busy under
# `ctest -j2` and share the few long cases out. A failing shard's output ends with the list of its
# failing cases; a case that crashes the program is the last one it started ("[ RUN      ]"). To run
# one case alone, run the program itself:
#   build/dev/brevaki_e2e_tests --gtest_filter='*missing_section*'
#
# BREVAKI_TEST_SHARDS=0 (the default without a preset) makes every case a ctest test of its own,
# found by running the program with --gtest_list_tests after it is built: `ctest -R missing_section`
# picks one case.
set(BREVAKI_TEST_SHARDS 0 CACHE STRING
  "Run each GoogleTest program as this many ctest tests; 0 makes every case a ctest test")

# brevaki_add_gtest_program(TARGET [COST SECONDS]): registers the cases of the test program TARGET
# with ctest. COST, its cases' time as a whole, lets ctest start the long shards first, so that the
# short tests fill the other core rather than wait at the end.
function(brevaki_add_gtest_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "COST" "")
  if(BREVAKI_TEST_SHARDS GREATER 0)
    if(NOT DEFINED arg_COST)
      set(arg_COST 0)
    endif()
    math(EXPR shard_cost "${arg_COST} / ${BREVAKI_TEST_SHARDS}")
    math(EXPR last_shard "${BREVAKI_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      math(EXPR shard_number "${shard} + 1")
      set(test_name ${target}/shard_${shard_number}_of_${BREVAKI_TEST_SHARDS})
      add_test(NAME ${test_name} COMMAND ${target})
      set_tests_properties(${test_name} PROPERTIES COST ${shard_cost} ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${BREVAKI_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
