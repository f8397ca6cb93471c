/*
 * Runs a program under test as a child process with pipes on its standard streams, and gathers its
 * output and how it ended within a time limit. run_with_files fills a directory and passes it to
 * run_in, which makes a Child, sends the input, closes it and waits; start_at_prompt instead hands
 * back the Child, for a test to talk to. A Child forks and execs in its constructor, and its
 * Process holds the pid and reaps it. read_until and wait add to the same raw buffers, and line
 * ends are converted only in what they return.
 */
#include "runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The reason comes from errno, so call this straight after the system call that failed.
[[noreturn]] void fail(const std::string &what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A child that exits early must not kill the test with SIGPIPE. And when the
// test itself starts without standard input (or output), a pipe made here
// could take fd 0 and lose its close-on-exec dance in the child: fill the
// three standard descriptors first.
struct ProcessSetup {
  ProcessSetup() {
    signal(SIGPIPE, SIG_IGN);
    // open gives the lowest free descriptor, so going upward each one opened is the missing one
    // itself: with 0 open and 1 closed, it returns 1.
    for (int fd = 0; fd <= 2; ++fd)
      if (fcntl(fd, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
} process_setup;

// Reads what is there without blocking; false at end of file.
bool drain(int fd, std::string &into) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    // EAGAIN means the pipe is empty but still open. Other errors count as its end. The descriptor
    // must be nonblocking, or the read after the last data would hang.
    return errno == EAGAIN;
  }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

int ms_left(Clock::time_point deadline) {
  // The cast drops part milliseconds, so 0.9 ms left gives 0. The result is never negative, which
  // poll would take as no time limit.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Process::~Process() {
  // Once reaped, the pid may belong to another process, and must not be signalled.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus_, 0);
  }
}

bool Process::exited() {
  if (!reaped_ && waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

bool Process::runs_for(int ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!exited() && ms_left(deadline) > 0) usleep(1000);
  return !exited();
}

void Process::kill_now() { kill(pid_, SIGKILL); }

bool address_space_limit_works() {
  static const bool works = [] {
    pid_t pid = fork();
    // The limit is tried in a child, so that the test process keeps its own address space, and the
    // answer is kept for later calls.
    if (pid < 0) fail("fork");
    if (pid == 0) {
      // A mapping is a system call that no compiler may leave out, unlike
      // a malloc whose result is only compared with null.
      const size_t limit = size_t{256} << 20, asked = size_t{512} << 20;
      struct rlimit lim = {limit, limit};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(2);
      void *p = mmap(nullptr, asked, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      // With 256 MiB allowed, a mapping of 512 MiB must fail; status 0 therefore means that the
      // limit is enforced.
      _exit(p == MAP_FAILED ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return works;
}

// The order is emulator, wrapper, program, arguments: emulator "a;-b" and wrapper "c" give a -b c
// exe and then opts.args.
std::vector<std::string> command_line(const std::string &exe, const RunOptions &opts) {
  std::vector<std::string> argv;
  auto add_words = [&argv](const char *list) {
    std::istringstream words(list);
    for (std::string w; std::getline(words, w, ';');)
      if (!w.empty()) argv.push_back(w);
  };
  add_words(opts.emulator.c_str());
  const char *wrapper = std::getenv("HOST_TEST_WRAPPER");
  if (opts.wrap && wrapper) add_words(wrapper);
  argv.push_back(exe);
  argv.insert(argv.end(), opts.args.begin(), opts.args.end());
  return argv;
}

// The pointers lead into the caller's strings, which must outlive the result and stay unchanged.
// The null at the end is what execvp stops at.
std::vector<char *> pointers_to(std::vector<std::string> &words) {
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

void exec_in(const TempDir &dir, std::vector<char *> &argv) {
  // An ignored signal stays ignored across exec, so the program would otherwise inherit the test's
  // SIG_IGN.
  signal(SIGPIPE, SIG_DFL);
  if (chdir(dir.path().c_str()) != 0) _exit(126);
  execvp(argv[0], argv.data());
  _exit(127);
}

Child::Child(const TempDir &dir, const std::string &exe, const RunOptions &opts) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of the program: holding in[1] itself, it would never
  // see the end of its input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) fail("pipe");
  std::vector<std::string> words = command_line(exe, opts);
  std::vector<char *> argv = pointers_to(words);

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // dup2 leaves the copy without close-on-exec, so 0, 1 and 2 survive the exec while the pipe
    // descriptors close.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // This comes before exec_in changes directory, so a relative path starts from the test's own
    // directory.
    if (!opts.stdout_path.empty()) {
      int fd = open(opts.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
      close(fd);
    }
    if (opts.stdin_closed) close(0);
    if (opts.stdout_closed) close(1);
    if (opts.address_space) {
      struct rlimit lim = {opts.address_space, opts.address_space};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(124);
    }
    if (opts.file_size) {
      // A write past the limit then fails with EFBIG instead of killing.
      struct rlimit lim = {opts.file_size, opts.file_size};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0 || signal(SIGXFSZ, SIG_IGN) == SIG_ERR) _exit(123);
    }
    // putenv keeps the pointer it is given; the strings of opts stay in place in the child until
    // exec.
    for (const std::string &e : opts.env) putenv(const_cast<char *>(e.c_str()));
    exec_in(dir, argv);
  }
  // The parent then closes the child's ends: while it held a write end itself, reading would never
  // reach end of file.
  process_.start(pid);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
  set_nonblocking(out_);
  set_nonblocking(err_);
}

Child::~Child() {
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

std::string Child::read_until(const std::string &tail, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The whole buffer is compared, so a tail already there returns at once. At the deadline or end
  // of file, the caller gets whatever has come so far.
  while (out_ >= 0 && !ends_with(from_target_text(out_buf_), tail)) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms_left(deadline)) <= 0) break;
    if (!drain(out_, out_buf_)) {
      ::close(out_);
      out_ = -1;
    }
  }
  return from_target_text(out_buf_);
}

void Child::send(const std::string &data) {
  size_t sent = 0;
  while (in_ >= 0 && sent < data.size()) {
    // A write may take only part of the data, so sent marks where the next one starts.
    ssize_t n = ::write(in_, data.data() + sent, data.size() - sent);
    if (n > 0)
      sent += static_cast<size_t>(n);
    else if (errno != EINTR)
      return;  // the child no longer reads
  }
}

void Child::close_input() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

RunResult Child::wait(int timeout_ms) {
  RunResult r;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_ >= 0 || err_ >= 0) {
    std::vector<pollfd> fds;
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    int left = ms_left(deadline);
    if (left == 0 || poll(fds.data(), fds.size(), left) == 0) {
      r.timed_out = true;
      process_.kill_now();
      break;
    }
    // A hang-up also sets revents, so drain takes the last output before it finds the end.
    for (auto &p : fds) {
      if (!p.revents) continue;
      // A reference, so that the -1 below reaches the member and the loop stops polling that pipe.
      int &fd = p.fd == out_ ? out_ : err_;
      if (!drain(fd, fd == out_ ? out_buf_ : err_buf_)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  // The child may have closed its pipes and still run.
  while (!process_.exited()) {
    // The same deadline covers both loops. After a kill the loop goes on until the child is
    // reaped, since wstatus means nothing before that.
    if (ms_left(deadline) == 0 && !r.timed_out) {
      r.timed_out = true;
      process_.kill_now();
    }
    usleep(200);
  }
  r.out = from_target_text(out_buf_);
  r.err = from_target_text(err_buf_);
  int wstatus = process_.wstatus();
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
  return r;
}

// Wine's own start-up fails now and then (a loader assertion, once in about
// a hundred runs): that is no fault of the program, so such a run is tried
// again. The programs never write "wine" themselves.
static bool wine_failed(const RunResult &r) {
  return kWindowsTarget && (r.err.find("wine") != std::string::npos || r.signal == SIGABRT);
}

RunResult run_in(const TempDir &dir, const std::string &exe, const RunOptions &opts) {
  for (int attempt = 1;; ++attempt) {
    Child child(dir, exe, opts);
    child.send(opts.input);
    child.close_input();
    RunResult r = child.wait(opts.timeout_ms);
    // The third attempt is returned whatever it shows. The attempts share dir, so files left by a
    // failed one are there for the next.
    if (!wine_failed(r) || attempt == 3) return r;
  }
}

std::unique_ptr<Child> start_at_prompt(const TempDir &dir, const std::string &exe,
                                       std::string &shown, int timeout_ms) {
  for (int attempt = 1;; ++attempt) {
    auto child = std::make_unique<Child>(dir, exe);
    shown = child->read_until(kPrompt, timeout_ms);
    // The order matters: a child at its prompt is returned before wait could be called on it.
    // Without a prompt, the first two attempts are waited for, to learn whether Wine failed.
    if (ends_with(shown, kPrompt) || attempt == 3 || !wine_failed(child->wait(timeout_ms)))
      return child;
  }
}

std::string from_target_text(const std::string &s) {
  if (!kWindowsTarget) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only the carriage return of a pair is dropped: "a\r\n" becomes "a\n", while a lone one
    // stays. A bare line feed fails the test but is still copied.
    bool crlf = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
    if (crlf) continue;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
      ADD_FAILURE() << "a line end without a carriage return in: " << s;
    out += s[i];
  }
  return out;
}

bool ends_with(const std::string &s, const std::string &tail) {
  // The size is checked first, as the unsigned subtraction would wrap for a tail longer than s.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

RunResult run_with_files(const std::string &exe, const std::map<std::string, std::string> &files,
                         const RunOptions &opts) {
  TempDir dir;
  for (const auto &[name, content] : files) dir.write(name, content);
  return run_in(dir, exe, opts);
}

std::string counted(const std::map<std::string, int> &counts) {
  std::ostringstream s;
  // The map sorts the entries: a twice and b once give " [a] x2; [b] x1;".
  for (const auto &[what, count] : counts) s << " [" << what << "] x" << count << ";";
  return s.str();
}

void report(const std::string &summary) {
  testing::Test::RecordProperty("outcomes", summary);
  std::printf("%s\n", summary.c_str());
}

// gtest shows the first value given, then the second, and diffs them line
// by line: "-" marks a line of the first alone, "+" of the second.
static std::string told(const char *name, const char *what) {
  return std::string("r.") + name + " is the program's " + what + ", " + name +
         " the case's; in a diff, - marks a line of the program's alone, + of the case's";
}

void expect_ended(const RunResult &r, const std::string &out, const std::string &err, int status) {
  // These are EXPECT checks, so one failure does not hide the others.
  EXPECT_EQ(r.out, out) << told("out", "standard output");
  EXPECT_EQ(r.err, err) << told("err", "standard error");
  EXPECT_EQ(r.status, status) << told("status", "exit status");
  EXPECT_EQ(r.signal, 0);
  EXPECT_FALSE(r.timed_out);
}

std::string compile_chunk(const std::string &luac, const std::string &emulator,
                          const std::string &source) {
  TempDir dir;
  dir.write("src.lua", source);
  RunOptions opts = RunOptions().with_args({"-o", "out", "src.lua"}).unwrapped();
  opts.emulator = emulator;
  RunResult r = run_in(dir, luac, opts);
  // A source that does not compile gives an empty string, with no test failure recorded here.
  return r.status == 0 ? dir.read("out") : "";
}
