// meanhost as a process: the script's output, then the prompt, for each
// row of meanhost_cases() (cases.cpp).
#include <gtest/gtest.h>

#include <string>

#include "cases.h"
#include "runner.h"

namespace {

class MeanhostCase : public testing::TestWithParam<ScriptCase> {};

TEST_P(MeanhostCase, OutputAndStatus) { expect_case(MEANHOST_PATH, "avg.lua", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, MeanhostCase, testing::ValuesIn(meanhost_cases()),
                         [](const testing::TestParamInfo<ScriptCase> &i) { return i.param.name; });

}  // namespace
