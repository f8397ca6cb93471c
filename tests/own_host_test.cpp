// The README's own host (built from the README's block by CMake): each
// error a script can make is reported on standard error, and the run ends
// with status 1.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "runner.h"
#include "stack_rules.h"

namespace {

struct OwnCase {
  const char *name;
  std::string script;  // add.lua
  std::string out, err;
  int status;
  bool no_script = false;  // no add.lua; err is then the start of stderr
};

// An add.lua whose chunk returns n values, which stay on the stack.
std::string returning(int n) {
  return kAddScript + std::string("local t = {}\nfor i = 1, ") + std::to_string(n) +
         " do t[i] = i end\nreturn unpack(t)\n";
}

void PrintTo(const OwnCase &c, std::ostream *os) { *os << c.name; }

std::string reported(const std::string &message) { return "ownhost: " + message + "\n"; }

const OwnCase kCases[] = {
    {"Sum", kAddScript, kSumLine, "", 0},
    {"CheckedAverage", "print(average(1, '2', 3))\n" + std::string(kAddScript),
     "2\t6\n" + std::string(kSumLine), "", 0},
    {"ArgumentNotANumber", "\n\naverage(1, \"x\")\n", "",
     reported("add.lua:3: bad argument #2 to 'average' (number expected, got string)"), 1},
    {"NoArgument", "average()\n", "",
     reported("add.lua:1: bad argument #1 to 'average' (number expected, got no value)"), 1},
    {"NoScript", "", "", "ownhost: cannot open add.lua: ", 1, true},
    {"SyntaxError", "x = = 1", "", reported("add.lua:1: unexpected symbol near '='"), 1},
    {"ChunkRaises", "print('start')\nerror('stop')\n", "start\n", reported("add.lua:2: stop"), 1},
    {"NoAdd", "x = 1\n", "", reported("attempt to call a nil value"), 1},
    {"AddRaises", "function add(a, b)\n  error('no adding today')\nend\n", "",
     reported("add.lua:2: no adding today"), 1},
    {"AddRaisesATable", "function add() error({}) end\n", "",
     reported("(error object is not a string)"), 1},
    {"AddRaisesANumber", "function add() error(42, 0) end\n", "", reported("42"), 1},
    {"RoomForAdd", returning(kMostChunkResults), kSumLine, "", 0},
    {"NoRoomForAdd", returning(kMostChunkResults + 1), "",
     reported("stack overflow (no room to call add)"), 1},
};

class OwnHost : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnHost, ReportsEachError) {
  const OwnCase &c = GetParam();
  if (kWindowsTarget)
    GTEST_SKIP() << "this build tests Windows programs, and the own host is not one: the Linux "
                    "builds run it";
  RunOptions opts;
  std::map<std::string, std::string> files;
  if (!c.no_script) files["add.lua"] = c.script;
  RunResult r = run_with_files(OWNHOST_PATH, files, opts);
  if (c.no_script) {
    // the reason that follows is the C library's
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    return;
  }
  expect_ended(r, c.out, c.err, c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnHost, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<OwnCase> &i) { return i.param.name; });

}  // namespace
