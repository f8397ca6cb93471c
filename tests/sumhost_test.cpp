// sumhost as a process: what it prints, on which stream, and how it ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runner.h"

namespace {

const std::string kNoAdd =
    "PANIC: unprotected error in call to Lua API (attempt to call a nil value)\n";

std::string panic(const std::string &message) {
  return "PANIC: unprotected error in call to Lua API (" + message + ")\n";
}

std::string sum(const std::string &n) { return "The sum is " + n + "\n" + kPrompt; }

struct Case {
  const char *name;
  std::optional<std::string> script;  // add.lua, if any
  std::string out;
  std::string err;
  int status;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const std::string kSumAdd = "function add(a, b) return a + b end\n";

// An add.lua whose chunk ends by returning n values, which stay on the stack
// below add and its arguments. Only 20 slots are sure to be free above them,
// and the library's stack holds 8000 values in all.
std::string returning(int n) {
  return kSumAdd + "local t = {}\nfor i = 1, " + std::to_string(n) +
         " do t[i] = i end\nreturn unpack(t)\n";
}
const std::string kNoRoom = panic("stack overflow (no room to call add)");

const Case kCases[] = {
    {"Sum", "function add(a, b) return a + b end", sum("25"), "", 0},
    {"ArgumentOrder", "function add(a, b) return a - b end", sum("-5"), "", 0},
    {"ReturnsNothing", "function add() end", sum("0"), "", 0},
    {"ReturnsNil", "function add() return nil end", sum("0"), "", 0},
    {"ExtraResultsIgnored", "function add(a, b) return a + b, 99, 'x' end", sum("25"), "", 0},
    {"HalfRoundsUpToEven", "function add() return 25.5 end", sum("26"), "", 0},
    {"HalfRoundsDownToEven", "function add() return 24.5 end", sum("24"), "", 0},
    {"NegativeHalf", "function add() return -2.5 end", sum("-2"), "", 0},
    {"NearestBelowHalf", "function add() return 25.4 end", sum("25"), "", 0},
    {"WithinA4096thOfHalfCountsAsHalf", "function add() return 25.4998 end", sum("26"), "", 0},
    {"WithinA4096thAboveHalf", "function add() return 24.5002 end", sum("24"), "", 0},
    {"JustOutsideA4096th", "function add() return 25.4997 end", sum("25"), "", 0},
    {"WrapsModulo2To32", "function add() return 1e10 end", sum("1410065408"), "", 0},
    {"IntMin", "function add() return -2^31 end", sum("-2147483648"), "", 0},
    {"TwoTo31Wraps", "function add() return 2^31 end", sum("-2147483648"), "", 0},
    {"Infinity", "function add() return 1/0 end", sum("0"), "", 0},
    {"NaN", "function add() return 0/0 end", sum("0"), "", 0},
    {"NumericString", "function add() return '25' end", sum("25"), "", 0},
    {"NumericStringRounds", "function add() return ' 2.55e1 ' end", sum("26"), "", 0},
    {"HexString", "function add() return '0x1A' end", sum("26"), "", 0},
    {"NonNumericString", "function add() return '12abc' end", sum("0"), "", 0},
    {"Boolean", "function add() return true end", sum("0"), "", 0},
    {"Table", "function add() return {} end", sum("0"), "", 0},
    {"Function", "function add() return print end", sum("0"), "", 0},
    {"CallableTable", "add = setmetatable({}, {__call = function(self, a, b) return a * b end})",
     sum("150"), "", 0},
    {"OutputInOrder",
     "print('loading')\nfunction add(a, b)\n  io.write('adding ', a, ' and ', b, '\\n')\n"
     "  return a + b\nend\nprint('loaded')",
     "loading\nloaded\nadding 10 and 15\n" + sum("25"), "", 0},
    {"ErrorAfterDefiningAddIsSilent", "function add(a, b) return a + b end\nerror('late')",
     sum("25"), "", 0},
    // A finalizer runs when the state closes, which is before the prompt.
    {"StateClosedBeforePrompt",
     "function add(a, b) return a + b end\n"
     "keep = newproxy(true)\ngetmetatable(keep).__gc = function() print('closed') end",
     "The sum is 25\nclosed\n" + std::string(kPrompt), "", 0},
    {"ChunkResultsLeftOnStack", "function add(a, b) return a + b end\nreturn 1, 2, 3", sum("25"),
     "", 0},
    {"ChunkReturns17", returning(17), sum("25"), "", 0},
    {"ChunkReturns18", returning(18), sum("25"), "", 0},
    {"ChunkReturns25", returning(25), sum("25"), "", 0},
    {"ChunkReturns5000", returning(5000), sum("25"), "", 0},
    {"ChunkLeavesJustRoomForTheCall", returning(7997), sum("25"), "", 0},
    {"ChunkLeavesTooLittleRoom", returning(7998), "", kNoRoom, 1},
    {"ChunkFillsTheStack", returning(7999), "", kNoRoom, 1},
    {"ShebangLineKeepsLineNumbers", "#!/usr/bin/env lua\nfunction add(a, b)\n  error('boom')\nend",
     "", panic("add.lua:3: boom"), 1},
    {"ShebangLineRuns", "#!/usr/bin/env lua\nfunction add(a, b) return a + b end", sum("25"), "",
     0},
    {"ScriptMissing", std::nullopt, "", kNoAdd, 1},
    {"SyntaxError", "function add(a, b) return a + end", "", kNoAdd, 1},
    {"ErrorBeforeAdd", "error('early')\nfunction add(a, b) return a + b end", "", kNoAdd, 1},
    {"NoAddDefined", "function plus(a, b) return a + b end", "", kNoAdd, 1},
    {"AddIsNumber", "add = 5", "", panic("attempt to call a number value"), 1},
    {"AddIsString", "add = 'add'", "", panic("attempt to call a string value"), 1},
    {"AddIsTable", "add = {}", "", panic("attempt to call a table value"), 1},
    {"AddIsBoolean", "add = false", "", panic("attempt to call a boolean value"), 1},
    {"AddRaises", "function add(a, b)\n  error('no adding today')\nend", "",
     panic("add.lua:2: no adding today"), 1},
    {"AddRaisesAtLevelZero", "function add() error('plain', 0) end", "", panic("plain"), 1},
    {"AddArithmeticError", "function add(a, b)\n\n  return a + nil\nend", "",
     panic("add.lua:3: attempt to perform arithmetic on a nil value"), 1},
    {"ErrorValueNumber", "function add() error(4.25, 0) end", "", panic("4.25"), 1},
    {"ErrorNumberGetsPosition", "function add() error(42) end", "", panic("add.lua:1: 42"), 1},
    {"ErrorValueTable", "function add() error({}) end", "", panic("(null)"), 1},
    {"ErrorValueNil", "function add() error(nil) end", "", panic("(null)"), 1},
    {"ErrorValueBoolean", "function add() error(true) end", "", panic("(null)"), 1},
    {"OutputBeforePanicAppears",
     "print('defined')\nfunction add()\n  io.write('called\\n')\n  error('x', 0)\nend",
     "defined\ncalled\n", panic("x"), 1},
};

class SumhostCase : public testing::TestWithParam<Case> {};

TEST_P(SumhostCase, OutputAndStatus) {
  const Case &c = GetParam();
  std::map<std::string, std::string> files;
  if (c.script) files["add.lua"] = *c.script;
  RunResult r = run_with_files(SUMHOST_PATH, files, input("\n"));
  SCOPED_TRACE(testing::Message() << "script:\n" << c.script.value_or("(none)"));
  expect_ended(r, c.out, c.err, c.status);
}

INSTANTIATE_TEST_SUITE_P(Table, SumhostCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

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

TEST(Sumhost, ShippedExample) {
  std::string script = read_file(EXAMPLES_DIR "/add.lua");
  ASSERT_FALSE(script.empty());
  RunResult r = run_with_files(SUMHOST_PATH, {{"add.lua", script}}, input("\n"));
  EXPECT_EQ(r.out, sum("25"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Sumhost, PrecompiledChunkLoads) {
  ASSERT_FALSE(std::string(LUAC_PATH).empty()) << "luac5.1 was not found at configure time";
  std::string chunk = compile_chunk(LUAC_PATH, LUAC_EMULATOR, kSumAdd);
  ASSERT_EQ(chunk.substr(0, 4), "\x1bLua");
  RunResult r = run_with_files(SUMHOST_PATH, {{"add.lua", chunk}}, input("\n"));
  EXPECT_EQ(r.out, sum("25"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Sumhost, ArgumentsAndInputAreIgnored) {
  RunResult r = run_with_files(SUMHOST_PATH, {{"add.lua", kSumAdd}},
                               input("typed ahead\nmore\n").with_args({"other.lua", "-x"}));
  EXPECT_EQ(r.out, sum("25"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(Sumhost, EndOfInputEndsTheWait) {
  RunResult r = run_with_files(SUMHOST_PATH, {{"add.lua", kSumAdd}}, input(""));
  EXPECT_EQ(r.out, sum("25"));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timed_out);
}

}  // namespace
