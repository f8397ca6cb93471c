// Output that cannot be written: each program reports it in one line on
// standard error, and its status says so.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "runner.h"

namespace {

struct Sink {
  const char *name;
  bool closed;        // closed, or /dev/full
  const char *setup;  // Lua run before the program's plain script
  bool stdin_closed;  // the read at the prompt then fails and sets errno too
  const char *reason;
};

void PrintTo(const Sink &s, std::ostream *os) { *os << s.name; }

const char kUnbuffered[] = "io.stdout:setvbuf('no')\n";
const char kFull[] = "No space left on device";

const Sink kSinks[] = {
    {"ToFullDevice", false, "", false, kFull},
    {"ToFullDeviceInputClosed", false, "", true, kFull},
    {"UnbufferedToFullDevice", false, kUnbuffered, true, kFull},
    {"ToClosedOutput", true, "", false, "Bad file descriptor"},
};

// Test names such as SumToFullDevice: the program's name less "host".
template <typename Param>
std::string case_name(const testing::TestParamInfo<std::tuple<Program, Param>> &i) {
  std::string program = std::get<0>(i.param).name;
  program = program.substr(0, program.size() - 4);
  program[0] = static_cast<char>(program[0] - 'a' + 'A');
  return program + std::get<1>(i.param).name;
}

class LostOutput : public testing::TestWithParam<std::tuple<Program, Sink>> {};

TEST_P(LostOutput, FailsWithOneLine) {
  const auto &[p, s] = GetParam();
  RunOptions opts = input("\n");
  if (s.closed)
    opts.stdout_closed = true;
  else
    opts.stdout_path = "/dev/full";
  opts.stdin_closed = s.stdin_closed;
  RunResult r = run_with_files(p.path, {{p.script_name, s.setup + std::string(p.script)}}, opts);
  EXPECT_EQ(r.err, std::string(p.name) + ": cannot write to standard output: " + s.reason + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LostOutput,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kSinks)),
                         case_name<Sink>);

// os.exit ends the process before the host looks at its output: a script
// that prints and then calls it ends with its own status and no line, even
// when nothing it printed could be written.
TEST(LostOutput, OsExitEndsTheProgramBeforeTheCheck) {
  for (const Program &p : kPrograms) {
    RunOptions opts = input("\n");
    opts.stdout_path = "/dev/full";
    RunResult r = run_with_files(
        p.path, {{p.script_name, "print('x')\nos.exit(0)\n" + std::string(p.script)}}, opts);
    EXPECT_EQ(r.err, "") << p.name;
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.signal, 0) << p.name;
  }
}

// A panic ends sumhost before the host looks at its output: the panic's
// line is all of standard error.
TEST(LostOutput, APanicEndsTheProgramBeforeTheCheck) {
  const Program &sum = kPrograms[0];
  ASSERT_STREQ(sum.name, "sumhost");
  RunOptions opts = input("\n");
  opts.stdout_path = "/dev/full";
  RunResult r = run_with_files(sum.path, {{sum.script_name, "print('x')\n"}}, opts);
  EXPECT_EQ(r.err, panic_line("attempt to call a nil value"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

// A script's own write can fail while the host's later writes succeed: the
// output file has room for 4096 bytes, the script writes more, unbuffered,
// then seeks back to the start, where the host's lines fit. Only the host's
// own failed writes have a reason it can name; without a seek, they fail
// too and give theirs.
struct FileLimit {
  const char *name;
  bool seek_back;
};

void PrintTo(const FileLimit &f, std::ostream *os) { *os << f.name; }

const FileLimit kFileLimits[] = {{"OnlyTheScriptsWriteFails", true}, {"HostWritesFailToo", false}};

// Wine turns EFBIG into a Windows error that its C runtime reports as EINVAL.
const std::string kFileTooLarge = kWindowsTarget ? "Invalid argument" : "File too large";

class OutputPastFileLimit : public testing::TestWithParam<std::tuple<Program, FileLimit>> {};

TEST_P(OutputPastFileLimit, NamesOnlyTheHostsOwnReason) {
  const auto &[p, f] = GetParam();
  TempDir dir;
  std::string setup = "io.stdout:setvbuf('no')\nio.write(string.rep('x', 8192))\n";
  if (f.seek_back) setup += "io.stdout:seek('set', 0)\n";
  dir.write(p.script_name, setup + p.script);
  RunOptions opts = input("\n");
  opts.stdout_path = dir.file("out.txt");
  opts.file_size = 4096;
  RunResult r = run_in(dir, p.path, opts);
  std::string err = std::string(p.name) + ": cannot write to standard output";
  expect_ended(r, "", err + (f.seek_back ? "" : ": " + kFileTooLarge) + "\n", 1);
  std::string written = dir.read("out.txt");
  EXPECT_EQ(written.size(), 4096u);
  std::string lines = p.lines;
  if (f.seek_back) {
    EXPECT_EQ(from_target_text(written).substr(0, lines.size() + sizeof kPrompt - 1),
              lines + kPrompt);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputPastFileLimit,
                         testing::Combine(testing::ValuesIn(kPrograms),
                                          testing::ValuesIn(kFileLimits)),
                         case_name<FileLimit>);

TEST(LostOutput, OutputToAFileIsSuccess) {
  for (const Program &p : kPrograms) {
    TempDir dir;
    dir.write(p.script_name, p.script);
    RunOptions opts = input("\n");
    opts.stdout_path = dir.file("out.txt");
    RunResult r = run_in(dir, p.path, opts);
    EXPECT_EQ(r.err, "") << p.name;
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(from_target_text(dir.read("out.txt")), p.lines + std::string(kPrompt)) << p.name;
  }
}

}  // namespace
