// The closing prompt reaches the reader while the program waits, and the
// program then waits for one character: all seen from outside the process.
#include "console.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "runner.h"

namespace {

const char kNoTerminal[] = "under Wine a console rewrites what the program writes";

// With standard input open and nothing sent, the prompt comes, and the
// program goes on waiting until Enter.
TEST(SumhostConsole, PromptArrivesOnAPipeBeforeTheRead) {
  TempDir dir;
  dir.write("add.lua", kAddScript);
  std::string shown;
  std::unique_ptr<Child> child = start_at_prompt(dir, SUMHOST_PATH, shown, 20000);
  std::string want = std::string("The sum is 25\n") + kPrompt;
  ASSERT_EQ(shown, want) << "the prompt must be shown before the program reads";
  EXPECT_TRUE(child->runs_for(kWaitsFor)) << "the program must wait for Enter";
  child->send("\n");
  RunResult r = child->wait(20000);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.timed_out) << "Enter must end the wait";
}

// What a user at a console sees: the lines, the prompt, and the echo of
// what they type, of which the program takes only the first character. The
// C library flushes a terminal's output before it reads one, so this shows
// the screen, not that the program flushes.
TEST(HostConsole, TerminalShowsTheLinesThePromptAndTheEcho) {
  if (kWindowsTarget) GTEST_SKIP() << kNoTerminal;
  for (const Program &p : kPrograms) {
    TempDir dir;
    dir.write(p.script_name, p.script);
    Terminal term(dir, p.path);
    std::string want = std::regex_replace(p.lines, std::regex("\n"), "\r\n") + kPrompt;
    EXPECT_EQ(term.read_until(kPrompt, 20000), want) << p.name;
    EXPECT_TRUE(term.runs_for(kWaitsFor)) << p.name << " must wait for Enter";
    term.type("x\n");  // the rest of the line goes with the process
    EXPECT_EQ(term.wait(20000), 0) << p.name;
    EXPECT_EQ(term.screen(), want + "x\r\n") << p.name;
  }
}

// One character ends the wait: no line end, and standard input still open.
TEST(HostConsole, OneCharacterEndsTheWait) {
  for (const Program &p : kPrograms) {
    TempDir dir;
    dir.write(p.script_name, p.script);
    std::string shown;
    std::unique_ptr<Child> child = start_at_prompt(dir, p.path, shown, 20000);
    ASSERT_EQ(shown, p.lines + std::string(kPrompt)) << p.name;
    ASSERT_TRUE(child->runs_for(kWaitsFor)) << p.name << " must wait for Enter";
    child->send("x");
    RunResult r = child->wait(10000);
    EXPECT_FALSE(r.timed_out) << p.name << " still waited after one character";
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.err, "") << p.name;
    EXPECT_EQ(r.out, shown) << p.name;
  }
}

// io.read('*n') stops before the line end; the prompt takes it and the
// program ends without waiting for another Enter.
TEST(MeanhostConsole, LineEndLeftByTheScriptEndsTheWait) {
  if (kWindowsTarget) GTEST_SKIP() << kNoTerminal;
  TempDir dir;
  dir.write("avg.lua",
            "io.write('number? ') io.flush()\n"
            "local n = io.read('*n')\n"
            "print('average', (average(n, 0)))");
  Terminal term(dir, MEANHOST_PATH);
  ASSERT_EQ(term.read_until("number? ", 20000), "number? ");
  term.type("42\n");
  EXPECT_EQ(term.wait(20000), 0) << "still waiting after: " << term.screen();
  EXPECT_EQ(term.screen(), std::string("number? 42\r\naverage\t21\r\n") + kPrompt);
}

}  // namespace
