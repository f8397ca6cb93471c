// Every system call that a program's own code makes refused in turn, with
// each error that call can really return, through strace's fault
// injection: whatever fails, the program ends by itself, either with the
// prompt last and status 0, or with status 1 and one line on standard
// error (none when that line's own write was the one refused), and never
// with status 0 after a write to standard output failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"

namespace {

struct Scenario {
  const char *name;
  const Program &program;
  const char *script;  // nullptr: no script at all
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// Each script loads, prints through print and io.write, and makes a string
// large enough to be mapped and unmapped on its own.
#define SUM_SCRIPT                                \
  "local big = string.rep('x', 300000)\n"         \
  "print('loaded', #big)\n"                       \
  "big = nil collectgarbage()\n"                  \
  "function add(a, b)\n"                          \
  "  io.write('adding ', a, ' and ', b, '\\n')\n" \
  "  return a + b\n"                              \
  "end\n"
#define MEAN_SCRIPT                       \
  "local big = string.rep('x', 300000)\n" \
  "print(average(1, 2, #big))\n"          \
  "big = nil collectgarbage()\n"          \
  "io.write('done\\n')\n"
#define UNBUFFERED "io.stdout:setvbuf('no')\n"

const Program &kSum = kPrograms[0], &kMean = kPrograms[1];

const Scenario kScenarios[] = {
    {"SumBuffered", kSum, SUM_SCRIPT},
    {"SumUnbuffered", kSum, UNBUFFERED SUM_SCRIPT},
    {"SumNoScript", kSum, nullptr},
    {"MeanBuffered", kMean, MEAN_SCRIPT},
    {"MeanUnbuffered", kMean, UNBUFFERED MEAN_SCRIPT},
};

// The errors each kind of call can really return. A call of the program's
// own that is neither here nor in kLeftOut fails the test, so that no new
// kind of call goes untested unseen.
const std::map<std::string, std::vector<std::string>> kErrors = {
    {"write", {"EIO", "ENOSPC", "EPIPE", "EAGAIN"}},
    {"read", {"EIO", "EAGAIN", "EISDIR"}},
    {"openat", {"ENOENT", "EACCES", "EMFILE", "ENFILE"}},
    {"open", {"ENOENT", "EACCES", "EMFILE", "ENFILE"}},
    {"close", {"EIO", "EINTR"}},
    {"newfstatat", {"ENOMEM", "EOVERFLOW"}},
    {"fstat", {"ENOMEM", "EOVERFLOW"}},
    {"fstat64", {"ENOMEM", "EOVERFLOW"}},
    {"statx", {"ENOMEM", "EOVERFLOW"}},
    {"lseek", {"ESPIPE", "EINVAL"}},
    {"ioctl", {"ENOTTY", "EIO"}},
    {"mmap", {"ENOMEM", "EAGAIN"}},
    {"mmap2", {"ENOMEM", "EAGAIN"}},
    {"munmap", {"ENOMEM", "EINVAL"}},
    {"mremap", {"ENOMEM"}},
    {"madvise", {"ENOMEM", "EAGAIN"}},
    {"getrandom", {"EAGAIN", "EINTR", "ENOSYS"}},
};

const std::map<std::string, const char *> kLeftOut = {
    {"brk",
     "the kernel reports a failed brk by returning the old break, not an error code, so an "
     "injected error code tests nothing real; the allocation sweep refuses memory instead"},
    {"exit_group", "it does not return"},
};

// One system call, as the untouched run made it.
struct Call {
  std::string name;
  int occurrence;         // of calls of this name in the whole run, from 1
  std::string first_arg;  // as strace prints it: the descriptor, for write
  bool own = false;       // made by the program's code, not the loader's
};

std::string program_file(const char *path) { return std::filesystem::canonical(path).string(); }

// strace's own options and output stay out of what the test sees.
RunResult run_strace(const Scenario &s, std::vector<std::string> args) {
  TempDir dir;
  if (s.script) dir.write(s.program.script_name, s.script);
  args.insert(args.end(), {"--", program_file(s.program.path)});
  RunOptions opts = input("\n").with_args(args).unwrapped();
  opts.emulator = "";
  opts.timeout_ms = 20000;
  return run_in(dir, STRACE_PATH, opts);
}

// The line of strace -V that names the optional features this strace was
// built with, or "" where it prints none. Without "stack-trace=" among
// them, -k refuses to start: Debian's i386 strace is built so.
std::string strace_features() {
  TempDir dir;
  RunOptions opts = RunOptions().with_args({"-V"}).unwrapped();
  opts.emulator = "";
  RunResult r = run_in(dir, STRACE_PATH, opts);
  const std::string key = "Optional features enabled:";
  size_t at = r.out.find(key);
  if (r.status != 0 || at == std::string::npos) return "";
  return r.out.substr(at, r.out.find('\n', at) - at);
}

// The untouched run, traced with a stack for every call. A call is the
// program's own when its stack passes through the program's file, which
// holds main and the interpreter; the dynamic loader's start-up does not.
std::vector<Call> own_calls(const Scenario &s, RunResult &untouched, bool &stacks_seen) {
  TempDir trace_dir;
  std::string trace = trace_dir.file("trace");
  untouched = run_strace(s, {"-k", "-qq", "-o", trace});
  std::string program = program_file(s.program.path) + "(";
  std::map<std::string, int> seen;
  std::vector<Call> calls;
  stacks_seen = false;
  std::istringstream lines(read_file(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(" > ", 0) == 0) {  // a frame of the last call's stack
      if (line.find('/') != std::string::npos) stacks_seen = true;
      if (!calls.empty() && line.find(program) != std::string::npos) calls.back().own = true;
      continue;
    }
    size_t paren = line.find('(');
    if (paren == std::string::npos || line.rfind("+++", 0) == 0) continue;
    std::string name = line.substr(0, paren);
    size_t arg_end = line.find_first_of(",)", paren);
    calls.push_back({name, ++seen[name], line.substr(paren + 1, arg_end - paren - 1)});
  }
  std::vector<Call> own;
  for (const Call &c : calls)
    if (c.own) own.push_back(c);
  return own;
}

// What was wrong with a run, or "" when it ended as promised.
std::string fault_in(const RunResult &r, const Call &c) {
  bool stdout_write = c.name == "write" && c.first_arg == "1";
  bool stderr_write = c.name == "write" && c.first_arg == "2";
  if (r.timed_out) return "did not end";
  if (r.signal) return "ended by signal " + std::to_string(r.signal);
  if (r.status == 0) {
    if (stdout_write) return "status 0 after a write to standard output failed";
    if (!ends_with(r.out, kPrompt)) return "status 0 without the prompt last";
    if (!r.err.empty()) return "status 0 with standard error '" + r.err + "'";
    return "";
  }
  if (r.status == 1) {
    if (r.err.empty() && stderr_write) return "";
    if (!r.err.empty() && r.err.find('\n') == r.err.size() - 1) return "";
    return "status 1 with standard error '" + r.err + "'";
  }
  return "status " + std::to_string(r.status);
}

// The class of an ELF file: 1 for a 32-bit program, 2 for a 64-bit one;
// 0 for a file that is not ELF, or cannot be read.
int elf_class(const std::string &path) {
  unsigned char ident[5] = {0};
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  size_t n = std::fread(ident, 1, sizeof ident, f);
  std::fclose(f);
  if (n != sizeof ident || std::memcmp(ident, "\177ELF", 4) != 0) return 0;
  return ident[4];
}

std::string outcome(const RunResult &r) {
  if (r.status == 0) return "prompt";
  if (r.err.empty()) return "status 1, no line";
  return "status 1: " + r.err.substr(0, r.err.size() - 1);
}

class SystemCallFailure : public testing::TestWithParam<Scenario> {};

TEST_P(SystemCallFailure, EveryCallEndsCleanly) {
#ifdef UNDER_SANITIZERS
  GTEST_SKIP() << "the sanitizers' runtime lives in the program and makes calls of its own, "
                  "whose failure it reports its own way";
#endif
  if (kWindowsTarget) GTEST_SKIP() << "strace would trace Wine, not the Windows program";
  if (kEmulated)
    GTEST_SKIP() << "strace would trace " << HOST_EMULATOR << ", not the program it emulates";
  ASSERT_STRNE(STRACE_PATH, "") << "strace was not found at configure time";
  const Scenario &s = GetParam();
  // Asked of the strace found, when the test runs.
  const std::string features = strace_features();
  ASSERT_NE(features, "") << "strace -V named no optional features";
  if (features.find(" stack-trace=") == std::string::npos)
    GTEST_SKIP() << "this strace cannot show stacks (-k), so the program's own calls cannot be "
                    "told from the dynamic loader's: strace -V says '"
                 << features << "'";

  RunResult untouched;
  bool stacks_seen = false;
  std::vector<Call> calls = own_calls(s, untouched, stacks_seen);
  ASSERT_EQ(fault_in(untouched, {"none", 0, ""}), "") << "the run without a fault";
  if (!stacks_seen) {
    // A 64-bit strace unwinds no 32-bit process: it gives none of its calls
    // a frame, and the execve at the start, if any, only
    // "unexpected_backtracing_error" (strace 6.1 always, 6.13 only
    // sometimes). Any other strace that has stack traces shows them.
    std::string program = program_file(s.program.path);
    if (elf_class(STRACE_PATH) != 2 || elf_class(program) != 1)
      FAIL() << "strace -k showed no stack, though strace is not a 64-bit program tracing a "
                "32-bit one";
    GTEST_SKIP() << "strace -k cannot unwind this program: " << STRACE_PATH
                 << " is a 64-bit program, " << program
                 << " a 32-bit one, so its own calls cannot be told from the dynamic loader's";
  }
  ASSERT_FALSE(calls.empty());

  std::map<std::string, int> runs, seen;
  for (const Call &c : calls) {
    if (kLeftOut.count(c.name)) continue;
    auto errors = kErrors.find(c.name);
    if (errors == kErrors.end()) {
      ADD_FAILURE() << "no errors are listed for " << c.name << ", which the program calls";
      continue;
    }
    for (const std::string &e : errors->second) {
      std::string when = std::to_string(c.occurrence);
      std::ostringstream inject;
      inject << "inject=" << c.name << ":error=" << e << ":when=" << when;
      RunResult r =
          run_strace(s, {"-qq", "-o", "/dev/null", "-e", "trace=" + c.name, "-e", inject.str()});
      std::string fault = fault_in(r, c);
      EXPECT_EQ(fault, "") << c.name << " #" << when << " (" << c.first_arg
                           << ", ...) failing with " << e << "; standard error: '" << r.err << "'";
      ++runs[c.name];
      ++seen[fault.empty() ? outcome(r) : "BAD: " + fault];
    }
  }
  report(std::string(s.name) + ": runs per call:" + counted(runs) + " outcomes:" + counted(seen));
}

INSTANTIATE_TEST_SUITE_P(Table, SystemCallFailure, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario> &i) { return i.param.name; });

}  // namespace
