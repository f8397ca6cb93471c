// sumhost as a process: what it prints, on which stream, and how it ends,
// for each row of sumhost_cases() (cases.cpp).
#include <gtest/gtest.h>

#include <string>

#include "cases.h"
#include "runner.h"

namespace {

class SumhostCase : public testing::TestWithParam<ScriptCase> {};

TEST_P(SumhostCase, OutputAndStatus) { expect_case(SUMHOST_PATH, "add.lua", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, SumhostCase, testing::ValuesIn(sumhost_cases()),
                         [](const testing::TestParamInfo<ScriptCase> &i) { return i.param.name; });

// A wrapper that is only an emulator would run a Linux program just as
// well: make sure the tests run programs of the target.
TEST(Sumhost, ProgramsAreOfTheTarget) {
  for (const char *path : {SUMHOST_PATH, MEANHOST_PATH}) {
    std::string file = read_file(path);
    ASSERT_GT(file.size(), 64u) << path;
    if (!kWindowsTarget) {
      EXPECT_EQ(file.substr(0, 4), std::string("\x7f") + "ELF") << path;
      continue;
    }
    // A PE file: "MZ", the offset of the PE header at 0x3c, and there
    // "PE\0\0" and the machine, both little-endian.
    auto byte = [&file](size_t at) { return size_t{static_cast<unsigned char>(file.at(at))}; };
    EXPECT_EQ(file.substr(0, 2), "MZ") << path;
    size_t pe = byte(0x3c) | byte(0x3d) << 8 | byte(0x3e) << 16 | byte(0x3f) << 24;
    ASSERT_EQ(file.substr(pe, 4), std::string("PE\0\0", 4)) << path;
    EXPECT_EQ(byte(pe + 4) | byte(pe + 5) << 8, size_t{HOST_WINDOWS_MACHINE}) << path;
  }
}

}  // namespace
