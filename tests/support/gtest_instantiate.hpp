#pragma once

// GoogleTest 1.12's INSTANTIATE_TEST_SUITE_P with the same checks and the same registration, minus
// a second compiled copy of the cases. The original expands the generator expression, the whole
// table of cases, twice: once in the function that returns the cases, and once more inside a branch
// that never runs, where `auto t = std::make_tuple(__VA_ARGS__)` only counts the arguments. At -O0
// that branch is compiled like any other code, and for the end-to-end tests' tables it made up a
// third of the test program's code and a fifth of its compile time. Here the arguments are counted
// on the expression's type alone (decltype), which needs no code; an empty name generator (a comma
// with nothing after it) fails to compile there as it did before. The test programs read this
// header before their sources (CMakeLists.txt, only with GoogleTest 1.12, whose macro it repeats).

#include <gtest/gtest.h>

#include <tuple>

#undef INSTANTIATE_TEST_SUITE_P
#define INSTANTIATE_TEST_SUITE_P(prefix, test_suite_name, ...)                                   \
  static ::testing::internal::ParamGenerator<test_suite_name::ParamType>                         \
      gtest_##prefix##test_suite_name##_EvalGenerator_() {                                       \
    return GTEST_EXPAND_(GTEST_GET_FIRST_(__VA_ARGS__, DUMMY_PARAM_));                           \
  }                                                                                              \
  static ::std::string gtest_##prefix##test_suite_name##_EvalGenerateName_(                      \
      const ::testing::TestParamInfo<test_suite_name::ParamType>& info) {                        \
    static_assert(::std::tuple_size<decltype(::std::make_tuple(__VA_ARGS__))>::value <= 2,       \
                  "Too Many Args!");                                                             \
    return ((GTEST_EXPAND_(GTEST_GET_SECOND_(                                                    \
        __VA_ARGS__, ::testing::internal::DefaultParamName<test_suite_name::ParamType>,          \
        DUMMY_PARAM_))))(info);                                                                  \
  }                                                                                              \
  static int gtest_##prefix##test_suite_name##_dummy_ GTEST_ATTRIBUTE_UNUSED_ =                  \
      ::testing::UnitTest::GetInstance()                                                         \
          ->parameterized_test_registry()                                                        \
          .GetTestSuitePatternHolder<test_suite_name>(                                           \
              GTEST_STRINGIFY_(test_suite_name),                                                 \
              ::testing::internal::CodeLocation(__FILE__, __LINE__))                             \
          ->AddTestSuiteInstantiation(GTEST_STRINGIFY_(prefix),                                  \
                                      &gtest_##prefix##test_suite_name##_EvalGenerator_,         \
                                      &gtest_##prefix##test_suite_name##_EvalGenerateName_,      \
                                      __FILE__, __LINE__)
