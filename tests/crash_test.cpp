// Scripts that crash the Lua 5.1 library itself: the programs die of it (by
// SIGSEGV or SIGBUS, by the API checks' assertion where the library has them, or by
// AddressSanitizer's report under the sanitizers), and what standard output
// still held in its buffer is lost.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "build_kind.h"
#include "platform.h"
#include "runner.h"

namespace {

struct Crash {
  const char *name;
  const char *path;         // of the program
  const char *script_name;  // the script it runs
  std::string script;
  std::string out;  // what reaches standard output, a pipe here
  bool checked;     // a library built with its API checks stops it first
  bool wraps;       // it crashes only where the library reads 2^31 as int -2^31
  bool by_row;      // its signal is the platform row's getinfo_signal, not SIGSEGV
};

void PrintTo(const Crash &c, std::ostream *os) { *os << c.name; }

const std::string kDefinesAdd = kAddScript;

const Crash kCrashes[] = {
    {"CountOverflowsInt", SUMHOST_PATH, "add.lua", kDefinesAdd + "pcall(unpack, {}, 2^31)", "",
     true, true, false},
    {"CountFromBelowOverflowsInt", SUMHOST_PATH, "add.lua",
     kDefinesAdd + "pcall(unpack, {}, -2^31 + 1)", "", true, false, false},
    {"MatchingWithNoDepthLimit", MEANHOST_PATH, "avg.lua",
     "print('lost')\nstring.gsub(string.rep('a', 2000000), string.rep('a?', 2000000), '')", "",
     false, false, false},
    {"GetinfoWithALevel", MEANHOST_PATH, "avg.lua", "debug.getinfo(1, '>S')", "", true, false,
     true},
    // The file's __close is called when closing the state collects it:
    // after the sum line, which the buffer loses, unless it has none.
    {"FileWithoutItsEnvironment", SUMHOST_PATH, "add.lua",
     kDefinesAdd + "debug.setfenv(io.stdout, {})", "", false, false, false},
    {"FileWithoutItsEnvironmentUnbuffered", SUMHOST_PATH, "add.lua",
     kDefinesAdd + "io.stdout:setvbuf('no')\ndebug.setfenv(io.stdout, {})", kSumLine, false, false,
     false},
    {"FileWithoutItsEnvironmentInMeanhost", MEANHOST_PATH, "avg.lua",
     "print('lost')\ndebug.setfenv(io.stdout, {})", "", false, false, false},
};

class CrashCase : public testing::TestWithParam<Crash> {};

// Whether the library reads 2^31 as the int -2^31, as luaL_optint does
// where lua_Integer is wider than int and on 32-bit x86; where lua_Integer
// is 32 bits wide and the conversion a cast, it is undefined for 2^31, and it
// saturates to INT_MAX (Library.TwoToThe31AsAnInteger, and the column
// two_to_31 of cmake/platforms.txt), so that unpack's range is empty.
// select reads its index the same way.
bool library_wraps_2_31() {
  TempDir dir;
  dir.write("avg.lua", "print(pcall(select, 2^31, 'x'))\n");
  RunResult r = run_in(dir, MEANHOST_PATH, input("\n"));
  std::string wraps = "false\tbad argument #1 to '?' (index out of range)\n";
  std::string saturates = "true\n";
  if (r.out == wraps + kPrompt) return true;
  EXPECT_EQ(r.out, saturates + kPrompt) << "neither wraps nor saturates";
  return false;
}

TEST_P(CrashCase, KillsTheProgram) {
  // A Windows program crashes by an exception, not a signal.
  if (kWindowsTarget)
    GTEST_SKIP() << "a Windows program crashes by an exception: there is no signal to see";
  const Crash &c = GetParam();
  TempDir dir;
  dir.write(c.script_name, c.script);
  // Under valgrind the fault would be valgrind's report: run it bare.
  RunResult r = run_in(dir, c.path, input("\n").unwrapped());
  if (c.wraps && !library_wraps_2_31()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kSumLine) + kPrompt);
    return;
  }
  if (kSanitizers) {
    // AddressSanitizer catches the fault, reports it and exits with a
    // status the tests give the sanitizers: clang's runtime takes the one
    // set for UndefinedBehaviorSanitizer, which it shares.
    EXPECT_EQ(r.signal, 0);
    EXPECT_TRUE(r.status == 86 || r.status == 87) << r.status;
    EXPECT_NE(r.err.find("ERROR: AddressSanitizer: "), std::string::npos) << r.err;
  } else {
    // The checks' assertion aborts the program instead.
    int signal = SIGSEGV;
    if (c.by_row && !(kApiChecks && c.checked)) {
      const PlatformRow *row = this_platform();
      if (!row) GTEST_SKIP() << no_platform_row();
      ASSERT_TRUE(row->getinfo_signal == "SEGV" || row->getinfo_signal == "BUS")
          << "getinfo_signal is " << row->getinfo_signal;
      if (row->getinfo_signal == "BUS") signal = SIGBUS;
    }
    EXPECT_EQ(r.signal, kApiChecks && c.checked ? SIGABRT : signal)
        << "status " << r.status << ", stderr: " << r.err;
  }
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Table, CrashCase, testing::ValuesIn(kCrashes),
                         [](const testing::TestParamInfo<Crash> &i) { return i.param.name; });

}  // namespace
