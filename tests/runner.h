// Black-box runner: starts a built program in a fresh temporary directory,
// feeds it its own standard input and captures everything it writes.
#ifndef TESTS_RUNNER_H
#define TESTS_RUNNER_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "emulators.h"  // HOST_EMULATOR and LUAC_EMULATOR, made by CMake
#include "temp_dir.h"

// The closing prompt both programs end with: 19 characters and two Big5 bytes.
constexpr char kPrompt[] = "Press enter to exit\xA1\x4B";

// An add.lua whose add returns the sum of its arguments, and the line that
// sumhost prints for it.
constexpr char kAddScript[] = "function add(a, b) return a + b end\n";
constexpr char kSumLine[] = "The sum is 25\n";

// The line that the interpreter's panic function writes to standard error.
inline std::string panic_line(const std::string &message) {
  return "PANIC: unprotected error in call to Lua API (" + message + ")\n";
}

// The two programs under test, as the tests that run both of them see them:
// the script each runs, a plain one for it, and the lines it then prints.
struct Program {
  const char *name;         // as it names itself in its messages
  const char *path;         // of the program, built or under test
  const char *script_name;  // the script it runs
  const char *script;       // a plain script for it
  const char *lines;        // what it prints for that script, before the prompt
};

inline const Program kPrograms[] = {
    {"sumhost", SUMHOST_PATH, "add.lua", kAddScript, kSumLine},
    {"meanhost", MEANHOST_PATH, "avg.lua", "print(average(1, 2))\n", "1.5\t3\n"},
};

inline void PrintTo(const Program &p, std::ostream *os) { *os << p.name; }

using Clock = std::chrono::steady_clock;

// Milliseconds until deadline, or 0 once it has passed.
int ms_left(Clock::time_point deadline);

struct RunOptions {
  std::string input;              // all of standard input, then end of file
  std::vector<std::string> args;  // command-line arguments after the program name
  int timeout_ms = 30000;
  bool wrap = true;                      // prefix HOST_TEST_WRAPPER (e.g. valgrind) if set
  std::string emulator = HOST_EMULATOR;  // what runs a target program, if anything
  bool stdin_closed = false;             // start with no standard input at all
  bool stdout_closed = false;            // start with no standard output at all
  std::string stdout_path;               // standard output to this file instead of a pipe
  size_t address_space = 0;              // RLIMIT_AS for the child, if not 0
  size_t file_size = 0;                  // RLIMIT_FSIZE, with SIGXFSZ ignored, if not 0
  std::vector<std::string> env;          // NAME=value, set in the child

  RunOptions &with_input(std::string s) {
    input = std::move(s);
    return *this;
  }
  RunOptions &with_args(std::vector<std::string> a) {
    args = std::move(a);
    return *this;
  }
  RunOptions &unwrapped() {
    wrap = false;
    return *this;
  }
};

inline RunOptions input(std::string s) { return RunOptions().with_input(std::move(s)); }

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it, or 0
  bool timed_out = false;
};

bool ends_with(const std::string &s, const std::string &tail);

// Runs exe with dir as its working directory.
RunResult run_in(const TempDir &dir, const std::string &exe, const RunOptions &opts = {});

// Runs exe in a new temporary directory holding the given files.
RunResult run_with_files(const std::string &exe, const std::map<std::string, std::string> &files,
                         const RunOptions &opts = {});

// A child process, killed and reaped when it goes out of scope unless it
// has ended by then.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  void start(pid_t pid) { pid_ = pid; }
  bool exited();          // without waiting
  bool runs_for(int ms);  // not ended within ms
  void kill_now();        // SIGKILL, reaped later
  int wstatus() const { return wstatus_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int wstatus_ = 0;
};

// How long a program that waits for input must be seen still running:
// one that does not wait ends at once after its prompt.
constexpr int kWaitsFor = 500;

// A started child whose pipes the test drives by hand.
class Child {
 public:
  Child(const TempDir &dir, const std::string &exe, const RunOptions &opts = {});
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // Reads standard output until it ends with tail or timeout passes;
  // returns all of it so far.
  std::string read_until(const std::string &tail, int timeout_ms);
  // Writes data to standard input. The tests' inputs are a few bytes, far
  // fewer than a pipe holds, so the write never waits for the child.
  void send(const std::string &data);
  void close_input();  // end of file
  bool runs_for(int ms) { return process_.runs_for(ms); }
  RunResult wait(int timeout_ms);

 private:
  Process process_;
  int in_ = -1, out_ = -1, err_ = -1;
  std::string out_buf_, err_buf_;
};

// Starts exe in dir with its standard input open and nothing sent, and
// reads its output until it ends with the prompt, into shown. A start that
// Wine itself failed is tried again, as run_in does.
std::unique_ptr<Child> start_at_prompt(const TempDir &dir, const std::string &exe,
                                       std::string &shown, int timeout_ms);

// Whether RLIMIT_AS set in a child limits what it can map (under
// qemu-user the limit is accepted and ignored).
bool address_space_limit_works();

// opts.emulator, the wrapper command from HOST_TEST_WRAPPER if opts.wrap,
// each a CMake list of words (split at semicolons, so a word may hold
// spaces), then exe.
std::vector<std::string> command_line(const std::string &exe, const RunOptions &opts);

// argv for execv: pointers into words, then a null.
std::vector<char *> pointers_to(std::vector<std::string> &words);

// In a forked child: default SIGPIPE, dir as working directory, then exec.
[[noreturn]] void exec_in(const TempDir &dir, std::vector<char *> &argv);

// " [what] xN;" for each thing a sweep counted.
std::string counted(const std::map<std::string, int> &counts);

// Prints a sweep's summary line and records it with the running test.
void report(const std::string &summary);

// The run ended by itself, with exactly this output and status.
void expect_ended(const RunResult &r, const std::string &out, const std::string &err, int status);

// source precompiled by luac, run under emulator if that is not empty;
// empty if luac fails.
std::string compile_chunk(const std::string &luac, const std::string &emulator,
                          const std::string &source);

// Windows writes standard output and error in text mode, each "\n" as
// "\r\n". Every run's output passes through this, so tests expect "\n"
// everywhere: for Windows programs it turns "\r\n" back into "\n" and
// fails the test on a line end without its "\r"; elsewhere it does nothing.
std::string from_target_text(const std::string &s);

// Whether the programs under test run under an emulator (qemu-user, Wine),
// so that the tests do as well; false when they run on this machine as
// they are, where every limit and system call is the kernel's own.
constexpr bool kEmulated = sizeof(HOST_EMULATOR) > 1;

// Whether the programs under test are Windows programs run under Wine.
constexpr bool kWindowsTarget =
#ifdef HOST_TARGET_WINDOWS
    true;
#else
    false;
#endif

#endif
