// The closing prompt reaches the reader before the program blocks on input.
#include <gtest/gtest.h>

#include <string>

#include "console.h"
#include "runner.h"

namespace {

const char kAdd[] = "function add(a, b) return a + b end\n";

TEST(SumhostConsole, PromptArrivesOnAPipeBeforeTheRead) {
  TempDir dir;
  dir.write("add.lua", kAdd);
  Child child(dir, SUMHOST_PATH);
  std::string want = std::string("The sum is 25\n") + kPrompt;
  EXPECT_EQ(child.read_out(want.size(), 20000), want);
  EXPECT_FALSE(child.exited()) << "the program must wait for Enter";
  child.send("\n");
  RunResult r = child.wait(20000);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(SumhostConsole, PromptShowsOnATerminalWhileWaiting) {
  TempDir dir;
  dir.write("add.lua", kAdd);
  Terminal term(dir, SUMHOST_PATH);
  std::string want = std::string("The sum is 25\r\n") + kPrompt;
  EXPECT_EQ(term.read_until(kPrompt, 20000), want);
  EXPECT_FALSE(term.exited()) << "the program must wait for Enter";
  term.type("\n");
  EXPECT_EQ(term.wait(20000), 0);
  EXPECT_EQ(term.screen(), want + "\r\n");  // the echoed Enter
}

TEST(MeanhostConsole, PromptShowsOnATerminalWhileWaiting) {
  TempDir dir;
  dir.write("avg.lua", "print(average(1, 2))");
  Terminal term(dir, MEANHOST_PATH);
  std::string want = std::string("1.5\t3\r\n") + kPrompt;
  EXPECT_EQ(term.read_until(kPrompt, 20000), want);
  EXPECT_FALSE(term.exited()) << "the program must wait for Enter";
  term.type("x\n");  // only the first character counts; the rest goes with the process
  EXPECT_EQ(term.wait(20000), 0);
}

// io.read('*n') stops before the line end; the prompt takes it and the
// program ends without waiting for another Enter.
TEST(MeanhostConsole, LineEndLeftByTheScriptEndsTheWait) {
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
