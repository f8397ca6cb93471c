// meanhost as a process: the script's output, then the prompt.
#include <gtest/gtest.h>

#include <string>

#include "runner.h"

namespace {

std::string then_prompt(const std::string &out) { return out + kPrompt; }

struct Case {
  const char *name;
  const char *script;  // avg.lua, or nullptr for none
  std::string input;
  std::string out;  // before the prompt
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

const Case kCases[] = {
    {"PrintsResults", "print(average(10, 20, 30, 40, 50))", "\n", "30\t150\n"},
    {"FirstResultOnly", "print((average(1, 2)))", "\n", "1.5\n"},
    {"MixedArguments", "print(average(1, '2', 'x'))", "\n", "1\t3\n"},
    {"Fractions", "print(average(0.5, 1.25, '2.75', -0.125))", "\n", "1.09375\t4.375\n"},
    {"ExistsBeforeTheScript", "print(type(average))", "\n", "function\n"},
    {"InsideACoroutine", "print(coroutine.wrap(function() return average(4, nil) end)())", "\n",
     "2\t4\n"},
    {"StateClosedBeforePrompt",
     "keep = newproxy(true)\ngetmetatable(keep).__gc = function() print('closed') end", "\n",
     "closed\n"},
    {"ScriptMissing", nullptr, "\n", ""},
    {"ScriptEmpty", "", "\n", ""},
    {"SyntaxError", "print('never')\nlocal = 1", "\n", ""},
    {"RuntimeErrorAfterOutput", "print('before')\nerror('stop')\nprint('after')", "\n", "before\n"},
    {"ErrorAroundAverage", "io.write('a ')\nprint(average(1) + nil)", "\n", "a "},
    {"ErrorValueTable", "print('x')\nerror({})", "\n", "x\n"},
    {"ReadsALine", "local l = io.read('*l')\nprint('got ' .. l)", "hello\n\n", "got hello\n"},
    {"ReadsAllInput", "local s = io.read('*a')\nio.write(#s, '\\n')", "abc\ndef\n", "8\n"},
    {"ReadsPastEndOfInput", "print(io.read('*l'))", "", "nil\n"},
};

class MeanhostCase : public testing::TestWithParam<Case> {};

TEST_P(MeanhostCase, ScriptOutputThenPrompt) {
  const Case &c = GetParam();
  std::map<std::string, std::string> files;
  if (c.script) files["avg.lua"] = c.script;
  RunResult r = run_with_files(MEANHOST_PATH, files, input(c.input));
  SCOPED_TRACE(testing::Message() << "script:\n" << (c.script ? c.script : "(none)"));
  expect_ended(r, then_prompt(c.out), "", 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MeanhostCase, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

TEST(Meanhost, ShippedExample) {
  std::string script = read_file(EXAMPLES_DIR "/avg.lua");
  ASSERT_FALSE(script.empty());
  RunResult r = run_with_files(MEANHOST_PATH, {{"avg.lua", script}}, input("\n"));
  EXPECT_EQ(r.out, then_prompt("average(10, 20, 30, 40, 50)  average 30     sum 150\n"
                               "average(4)                   average 4      sum 4\n"
                               "average(1, 2)                average 1.5    sum 3\n"
                               "average(1, \"2\", \"x\")         average 1      sum 3\n"
                               "average(3, 4, 8) alone      5\n"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
