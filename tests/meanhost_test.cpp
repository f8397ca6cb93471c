// meanhost as a process: the script's output, then the prompt.
#include <gtest/gtest.h>

#include <string>

#include "runner.h"
#include "script_case.h"

namespace {

// What the io library reports when standard input is closed.
const std::string kClosedInput = kWindowsTarget ? "Invalid argument\t22" : "Bad file descriptor\t9";

const std::string kPrintsMean = "print(average(1, 2))\n";

const ScriptCase kCases[] = {
    ScriptCase("ShippedExample", "", read_file(EXAMPLES_DIR "/meanhost.out"), "", 0)
        .from(Fixture::kExample),
    {"PrintsResults", "print(average(10, 20, 30, 40, 50))", "30\t150\n", "", 0},
    {"FirstResultOnly", "print((average(1, 2)))", "1.5\n", "", 0},
    {"MixedArguments", "print(average(1, '2', 'x'))", "1\t3\n", "", 0},
    {"Fractions", "print(average(0.5, 1.25, '2.75', -0.125))", "1.09375\t4.375\n", "", 0},
    {"InsideACoroutine", "print(coroutine.wrap(function() return average(4, nil) end)())", "2\t4\n",
     "", 0},
    {"StateClosedBeforePrompt",
     "keep = newproxy(true)\ngetmetatable(keep).__gc = function() print('closed') end", "closed\n",
     "", 0},
    {"LargeScript",
     "s = 0\n" + repeated("s = s + select(2, average(1, 2, 3))\n", 100000) + "print(s)", "600000\n",
     "", 0},
    ScriptCase("ArgumentsAreIgnored", kPrintsMean, "1.5\t3\n", "", 0)
        .with_args({"other.lua", "-x"}),

    // What the script reads comes from the same input as the prompt's key.
    ScriptCase("ReadsALine", "local l = io.read('*l')\nprint('got ' .. l)", "got hello\n", "", 0)
        .given("hello\n\n"),
    ScriptCase("ReadsAllInput", "local s = io.read('*a')\nio.write(#s, '\\n')", "8\n", "", 0)
        .given("abc\ndef\n"),
    ScriptCase("ReadsPastEndOfInput", "print(io.read('*l'))", "nil\n", "", 0).given(""),
    ScriptCase("InputClosed", "print(io.read('*l'))", "nil\t" + kClosedInput + "\n", "", 0)
        .given("")
        .without_input(),

    // Every error in the script is silent; the prompt always comes.
    ScriptCase("ScriptMissing", "", "", "", 0).from(Fixture::kNone),
    {"EmptyScript", "", "", "", 0},
    ScriptCase("Directory", "", "", "", 0).from(Fixture::kDirectory),
    {"RandomBytes", random_bytes(), "", "", 0},
    {"SyntaxError", "print('never')\nlocal = 1", "", "", 0},
    ScriptCase("TruncatedChunk", kPrintsMean, "", "", 0).from(Fixture::kTruncated),
    ScriptCase("ChunkOfOtherVersion", kPrintsMean, "", "", 0).from(Fixture::kBadVersion),
    ScriptCase("ChunkWithBadCode", kPrintsMean, "", "", 0).from(Fixture::kBadOpcode),
    {"RuntimeErrorAfterOutput", "print('before')\nerror('stop')\nprint('after')", "before\n", "",
     0},
    {"ErrorAroundAverage", "io.write('a ')\nprint(average(1) + nil)", "a ", "", 0},
    {"ErrorValueNotAString", "print('x')\nerror({})", "x\n", "", 0},
    {"Recursion", "print('a')\nlocal function f(n) return average(n, f(n + 1)) end\nf(1)", "a\n",
     "", 0},
    ScriptCase("Memory",
               "print('start')\nlocal s = 'x' while true do s = s .. s end\nprint('never')",
               "start\n", "", 0)
        .with_memory_limit(),
};

class MeanhostCase : public testing::TestWithParam<ScriptCase> {};

TEST_P(MeanhostCase, OutputAndStatus) { expect_case(MEANHOST_PATH, "avg.lua", GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, MeanhostCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ScriptCase> &i) { return i.param.name; });

}  // namespace
