// Output that cannot be written: each program reports it in one line on
// standard error, and its status says so.
#include <gtest/gtest.h>

#include <string>

#include "runner.h"

namespace {

const std::string kMeanPrints = "print(average(1, 2))\n";

const char *path_of(const std::string &program) {
  return program == "sumhost" ? SUMHOST_PATH : MEANHOST_PATH;
}

struct Sink {
  const char *name;
  const char *program;
  bool closed;        // closed, or /dev/full
  const char *setup;  // Lua run before the script's usual lines
  bool stdin_closed;  // the read at the prompt then fails and sets errno too
  std::string err;
};

void PrintTo(const Sink &s, std::ostream *os) { *os << s.name; }

const char kUnbuffered[] = "io.stdout:setvbuf('no')\n";
const std::string kSumFull = "sumhost: cannot write to standard output: No space left on device\n";
const std::string kMeanFull =
    "meanhost: cannot write to standard output: No space left on device\n";

const Sink kSinks[] = {
    {"SumToFullDevice", "sumhost", false, "", false, kSumFull},
    {"SumToFullDeviceInputClosed", "sumhost", false, "", true, kSumFull},
    {"SumUnbufferedToFullDevice", "sumhost", false, kUnbuffered, true, kSumFull},
    {"SumToClosedOutput", "sumhost", true, "", false,
     "sumhost: cannot write to standard output: Bad file descriptor\n"},
    {"MeanToFullDevice", "meanhost", false, "", false, kMeanFull},
    {"MeanToFullDeviceInputClosed", "meanhost", false, "", true, kMeanFull},
    {"MeanUnbufferedToFullDevice", "meanhost", false, kUnbuffered, true, kMeanFull},
    {"MeanToClosedOutput", "meanhost", true, "", false,
     "meanhost: cannot write to standard output: Bad file descriptor\n"},
};

class LostOutput : public testing::TestWithParam<Sink> {};

TEST_P(LostOutput, FailsWithOneLine) {
  const Sink &s = GetParam();
  RunOptions opts = input("\n");
  if (s.closed)
    opts.stdout_closed = true;
  else
    opts.stdout_path = "/dev/full";
  opts.stdin_closed = s.stdin_closed;
  std::string setup = s.setup;
  RunResult r =
      run_with_files(path_of(s.program),
                     {{"add.lua", setup + kAddScript}, {"avg.lua", setup + kMeanPrints}}, opts);
  EXPECT_EQ(r.err, s.err);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LostOutput, testing::ValuesIn(kSinks),
                         [](const testing::TestParamInfo<Sink> &i) { return i.param.name; });

// A script's own write can fail while the host's later writes succeed: the
// output file has room for 4096 bytes, the script writes more, unbuffered,
// then seeks back to the start, where the host's lines fit. Only the host's
// own failed writes have a reason it can name; without a seek, they fail
// too and give theirs.
struct FileLimit {
  const char *name;
  const char *program;
  bool seek_back;
  std::string err;
};

void PrintTo(const FileLimit &f, std::ostream *os) { *os << f.name; }

// Wine turns EFBIG into a Windows error that its C runtime reports as EINVAL.
const std::string kFileTooLarge = kWindowsTarget ? "Invalid argument" : "File too large";

const FileLimit kFileLimits[] = {
    {"SumOnlyTheScriptsWriteFails", "sumhost", true, "sumhost: cannot write to standard output\n"},
    {"SumHostWritesFailToo", "sumhost", false,
     "sumhost: cannot write to standard output: " + kFileTooLarge + "\n"},
    {"MeanOnlyTheScriptsWriteFails", "meanhost", true,
     "meanhost: cannot write to standard output\n"},
    {"MeanHostWritesFailToo", "meanhost", false,
     "meanhost: cannot write to standard output: " + kFileTooLarge + "\n"},
};

class OutputPastFileLimit : public testing::TestWithParam<FileLimit> {};

TEST_P(OutputPastFileLimit, NamesOnlyTheHostsOwnReason) {
  const FileLimit &f = GetParam();
  TempDir dir;
  std::string setup = "io.stdout:setvbuf('no')\nio.write(string.rep('x', 8192))\n";
  if (f.seek_back) setup += "io.stdout:seek('set', 0)\n";
  dir.write("add.lua", setup + kAddScript);
  dir.write("avg.lua", setup + kMeanPrints);
  RunOptions opts = input("\n");
  opts.stdout_path = dir.file("out.txt");
  opts.file_size = 4096;
  RunResult r = run_in(dir, path_of(f.program), opts);
  expect_ended(r, "", f.err, 1);
  std::string lines = std::string(f.program) == "sumhost" ? kSumLine : "1.5\t3\n";
  std::string written = dir.read("out.txt");
  EXPECT_EQ(written.size(), 4096u);
  if (f.seek_back) {
    EXPECT_EQ(from_target_text(written).substr(0, lines.size() + sizeof kPrompt - 1),
              lines + kPrompt);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputPastFileLimit, testing::ValuesIn(kFileLimits),
                         [](const testing::TestParamInfo<FileLimit> &i) { return i.param.name; });

TEST(LostOutput, OutputToAFileIsSuccess) {
  for (const char *program : {"sumhost", "meanhost"}) {
    TempDir dir;
    dir.write("add.lua", kAddScript);
    dir.write("avg.lua", kMeanPrints);
    RunOptions opts = input("\n");
    opts.stdout_path = dir.file("out.txt");
    RunResult r = run_in(dir, path_of(program), opts);
    EXPECT_EQ(r.err, "") << program;
    EXPECT_EQ(r.status, 0) << program;
    std::string want = std::string(program) == "sumhost" ? kSumLine : "1.5\t3\n";
    EXPECT_EQ(from_target_text(dir.read("out.txt")), want + kPrompt) << program;
  }
}

}  // namespace
