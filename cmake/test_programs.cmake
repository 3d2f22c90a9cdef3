# How ctest runs a GoogleTest program.
#
# BREVAKI_TEST_SHARDS=0 (the default) makes every case a ctest test of its own, found by running the
# program with --gtest_list_tests after it is built: `ctest -R missing_section` picks one case.
#
# BREVAKI_TEST_SHARDS=N runs each program as N ctest tests, each running every Nth case through
# GoogleTest's own sharding (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX). A process per case costs more
# than most cases do, above all under the sanitizers, whose start-up and leak check come with every
# process; a few shards per program keep both cores busy under `ctest -j2` all the same. A failing
# shard's output ends with the list of its failing cases; a case that crashes the program is the last
# one it started ("[ RUN      ]"). To run one case alone, run the program itself:
# `build/asan/brevaki_e2e_tests --gtest_filter='*missing_section*'`.
set(BREVAKI_TEST_SHARDS 0 CACHE STRING
  "Run each GoogleTest program as this many ctest tests; 0 makes every case a ctest test")

# brevaki_add_gtest_program(TARGET): registers the cases of the test program TARGET with ctest.
function(brevaki_add_gtest_program target)
  if(BREVAKI_TEST_SHARDS GREATER 0)
    math(EXPR last_shard "${BREVAKI_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last_shard})
      math(EXPR shard_number "${shard} + 1")
      set(test_name ${target}/shard_${shard_number}_of_${BREVAKI_TEST_SHARDS})
      add_test(NAME ${test_name} COMMAND ${target})
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT
        "GTEST_TOTAL_SHARDS=${BREVAKI_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
