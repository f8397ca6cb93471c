// sumhost as a process: what it prints, on which stream, and how it ends.
#include <gtest/gtest.h>

#include <string>

#include "runner.h"
#include "script_case.h"

namespace {

std::string sum(const std::string &n) { return "The sum is " + n + "\n"; }

const std::string kNoAdd = panic_line("attempt to call a nil value");

// An add.lua whose chunk ends by returning n values, which stay on the stack
// below add and its arguments. The host's frame starts with LUA_MINSTACK (20)
// slots counted from its base, the chunk's results among them, and
// lua_checkstack grants it LUAI_MAXCSTACK (8000) in all.
std::string returning(int n) {
  return kAddScript + std::string("local t = {}\nfor i = 1, ") + std::to_string(n) +
         " do t[i] = i end\nreturn unpack(t)\n";
}

// A chunk can leave more than a C frame may hold: unpack's 7990 values, each
// of `calls` nested calls putting `extra` more in front of them.
std::string returning_beyond(int calls, int extra) {
  std::string values;
  for (int i = 1; i <= extra; i++) values += std::to_string(i) + ", ";
  return kAddScript + std::string("local t = {}\nfor i = 1, 7990 do t[i] = i end\n") +
         "local function f(...) return " + values + "... end\nreturn " + repeated("f(", calls) +
         "unpack(t)" + repeated(")", calls) + "\n";
}
const std::string kNoRoom = panic_line("stack overflow (no room to call add)");

const ScriptCase kCases[] = {
    {"Sum", kAddScript, sum("25"), "", 0},
    ScriptCase("ShippedExample", "", read_file(EXAMPLES_DIR "/sumhost.out"), "", 0)
        .from(Fixture::kExample),
    ScriptCase("PrecompiledChunk", kAddScript, sum("25"), "", 0).from(Fixture::kCompiled),
    {"ShebangLineRuns", "#!/usr/bin/env lua\nfunction add(a, b) return a + b end", sum("25"), "",
     0},
    {"ShebangLineKeepsLineNumbers", "#!/usr/bin/env lua\nfunction add(a, b)\n  error('boom')\nend",
     "", panic_line("add.lua:3: boom"), 1},
    ScriptCase("ArgumentsAndInputAreIgnored", kAddScript, sum("25"), "", 0)
        .given("typed ahead\nmore\n")
        .with_args({"other.lua", "-x"}),
    ScriptCase("EndOfInputEndsTheWait", kAddScript, sum("25"), "", 0).given(""),
    ScriptCase("InputClosed", kAddScript, sum("25"), "", 0).given("").without_input(),
    ScriptCase("ScriptReadsAllInput", "local all = io.read('*a')\nfunction add() return #all end",
               sum("8"), "", 0)
        .given("abc\ndef\n"),

    // What add returns, and how it becomes an int (the rule itself is
    // proven on number_to_int).
    {"ArgumentOrder", "function add(a, b) return a - b end", sum("-5"), "", 0},
    {"ReturnsNothing", "function add() end", sum("0"), "", 0},
    {"ExtraResultsIgnored", "function add(a, b) return a + b, 99, 'x' end", sum("25"), "", 0},
    {"HalfRoundsToEven", "function add() return 25.5 end", sum("26"), "", 0},
    {"WithinA4096thOfHalfCountsAsHalf", "function add() return 25.4998 end", sum("26"), "", 0},
    {"NumericString", "function add() return '25' end", sum("25"), "", 0},
    {"NonNumericString", "function add() return '12abc' end", sum("0"), "", 0},
    {"Table", "function add() return {} end", sum("0"), "", 0},
    {"CallableTable", "add = setmetatable({}, {__call = function(self, a, b) return a * b end})",
     sum("150"), "", 0},

    // Output, and the order of the steps.
    {"OutputInOrder",
     "print('loading')\nfunction add(a, b)\n  io.write('adding ', a, ' and ', b, '\\n')\n"
     "  return a + b\nend\nprint('loaded')",
     "loading\nloaded\nadding 10 and 15\n" + sum("25"), "", 0},
    // A finalizer runs when the state closes, which is before the prompt.
    {"StateClosedBeforePrompt",
     kAddScript + std::string("keep = newproxy(true)\n"
                              "getmetatable(keep).__gc = function() print('closed') end"),
     sum("25") + "closed\n", "", 0},
    {"LargeScript",
     repeated("x = (x or 0) + 1\n", 200000) + "function add(a, b) return a + b + x - 200000 end",
     sum("25"), "", 0},

    // What the chunk leaves on the stack below add.
    {"ChunkReturns17", returning(17), sum("25"), "", 0},
    {"ChunkReturns18", returning(18), sum("25"), "", 0},
    {"ChunkReturns25", returning(25), sum("25"), "", 0},
    {"ChunkReturns5000", returning(5000), sum("25"), "", 0},
    {"ChunkLeavesJustRoomForTheCall", returning(7997), sum("25"), "", 0},
    {"ChunkLeavesTooLittleRoom", returning(7998), "", kNoRoom, 1},
    {"ChunkFillsTheStack", returning(7999), "", kNoRoom, 1},
    {"ChunkLeavesMoreThanTheFrameMayHold", returning_beyond(1, 109), "", kNoRoom, 1},  // 8099
    {"ChunkLeavesThousandsMore", returning_beyond(20, 100), "", kNoRoom, 1},           // 9990

    // Errors in the script are silent; once add is defined, it is called.
    {"ErrorAfterDefiningAddIsSilent", kAddScript + std::string("error('late')"), sum("25"), "", 0},
    {"RecursionInScript", kAddScript + std::string("local function f() return 1 + f() end\nf()\n"),
     sum("25"), "", 0},
    ScriptCase("MemoryInScript",
               kAddScript + std::string("local s = 'x' while true do s = s .. s end\n"), sum("25"),
               "", 0)
        .with_memory_limit(),

    // Without a working add, the call panics.
    ScriptCase("ScriptMissing", "", "", kNoAdd, 1).from(Fixture::kNone),
    {"EmptyScript", "", "", kNoAdd, 1},
    ScriptCase("Directory", "", "", kNoAdd, 1).from(Fixture::kDirectory),
    {"RandomBytes", random_bytes(), "", kNoAdd, 1},
    {"SyntaxError", "function add(a, b) return a + end", "", kNoAdd, 1},
    ScriptCase("TruncatedChunk", kAddScript, "", kNoAdd, 1).from(Fixture::kTruncated),
    ScriptCase("ChunkOfOtherVersion", kAddScript, "", kNoAdd, 1).from(Fixture::kBadVersion),
    ScriptCase("ChunkWithBadCode", kAddScript, "", kNoAdd, 1).from(Fixture::kBadOpcode),
    {"ErrorBeforeAdd", "error('early')\nfunction add(a, b) return a + b end", "", kNoAdd, 1},
    {"NoAddDefined", "function plus(a, b) return a + b end", "", kNoAdd, 1},
    {"AddNotCallable", "add = 5", "", panic_line("attempt to call a number value"), 1},
    {"AddRaises", "function add(a, b)\n  error('no adding today')\nend", "",
     panic_line("add.lua:2: no adding today"), 1},
    {"AddRaisesAtLevelZero", "function add() error('plain', 0) end", "", panic_line("plain"), 1},
    {"AddArithmeticError", "function add(a, b)\n\n  return a + nil\nend", "",
     panic_line("add.lua:3: attempt to perform arithmetic on a nil value"), 1},
    {"ErrorValueNumber", "function add() error(4.25, 0) end", "", panic_line("4.25"), 1},
    {"ErrorNumberGetsPosition", "function add() error(42) end", "", panic_line("add.lua:1: 42"), 1},
    {"ErrorValueNotAStringOrNumber", "function add() error({}) end", "", panic_line("(null)"), 1},
    {"RecursionInAdd", "function add(a, b) return 1 + add(a, b) end", "",
     panic_line("add.lua:1: stack overflow"), 1},
    ScriptCase("MemoryInAdd",
               "print('start')\nfunction add() local t = {} for i = 1, 2^40 do t[i] = i end end",
               "start\n", panic_line("not enough memory"), 1)
        .with_memory_limit(),
    {"OutputBeforePanicAppears",
     "print('defined')\nfunction add()\n  io.write('called\\n')\n  error('x', 0)\nend",
     "defined\ncalled\n", panic_line("x"), 1},
};

class SumhostCase : public testing::TestWithParam<ScriptCase> {};

TEST_P(SumhostCase, OutputAndStatus) { expect_case(SUMHOST_PATH, "add.lua", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, SumhostCase, testing::ValuesIn(kCases),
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
