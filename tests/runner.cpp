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
    return errno == EAGAIN;
  }
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string proc_path(pid_t pid, const std::string &what) {
  return "/proc/" + std::to_string(pid) + "/" + what;
}

std::string read_proc(pid_t pid, const char *what) { return read_file(proc_path(pid, what)); }

// The process state letter from /proc/PID/stat ('S' while it sleeps).
char state_of(pid_t pid) {
  std::string stat = read_proc(pid, "stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// From /proc/PID/syscall: the number of the system call the process is in
// and its first argument, or nothing when it is not in one.
std::vector<std::string> syscall_of(pid_t pid) {
  std::istringstream line(read_proc(pid, "syscall"));
  std::vector<std::string> fields;
  for (std::string f; fields.size() < 2 && line >> f;) fields.push_back(f);
  if (fields.size() < 2) fields.clear();
  return fields;
}

std::string hex(int n) {
  std::ostringstream s;
  s << "0x" << std::hex << n;
  return s.str();
}

// The kind of machine code process pid runs: its executable's ELF class
// and e_machine, as the header's bytes ("" if it cannot be read).
std::string machine_of(pid_t pid) {
  std::ifstream exe(proc_path(pid, "exe"), std::ios::binary);
  char header[20] = {};
  if (!exe.read(header, sizeof header)) return "";
  return std::string(header + 4, 1) + std::string(header + 18, 2);
}

struct ReadCall {
  std::string number;   // as /proc/PID/syscall shows it
  std::string machine;  // of the process it was seen in
};

// The number /proc shows for read(2) in a child of this process. It is
// learned from a child blocked in one, because under an emulator it is
// the host's, not this program's.
const ReadCall &learned_read_call() {
  static const ReadCall learned = [] {
    int p[2];
    if (pipe(p) != 0) fail("pipe");
    pid_t pid = fork();
    if (pid == 0) {
      char c;
      _exit(::read(p[0], &c, 1) == 1 ? 0 : 1);
    }
    ReadCall found;
    for (auto deadline = Clock::now() + std::chrono::seconds(20);
         found.number.empty() && Clock::now() < deadline; usleep(500)) {
      std::vector<std::string> call = syscall_of(pid);
      if (state_of(pid) == 'S' && !call.empty() && call[1] == hex(p[0])) found.number = call[0];
    }
    found.machine = machine_of(pid);
    ::close(p[0]);
    ::close(p[1]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return found;
  }();
  return learned;
}

// The number of read(2) in process pid, which may run code of another
// kind than this one's children: 32-bit Wine on a 64-bit kernel is an
// i386 process, whose system calls have i386's numbers.
std::string read_call_number(pid_t pid) {
  const ReadCall &learned = learned_read_call();
  if (learned.number.empty()) throw std::runtime_error("cannot see system calls in /proc");
  std::string machine = machine_of(pid);
  if (machine.empty() || machine == learned.machine) return learned.number;
  const std::string i386_elf("\x01\x03\x00", 3), x86_64_elf("\x02\x3e\x00", 3);
  if (machine == i386_elf && learned.machine == x86_64_elf) return "3";
  throw std::runtime_error("the number of read(2) for process " + std::to_string(pid) +
                           "'s machine is not known");
}

// What descriptor fd of process pid refers to ("pipe:[1234]", "/dev/pts/3").
std::string target_of(pid_t pid, long fd) {
  std::string link = proc_path(pid, "fd/" + std::to_string(fd));
  std::vector<char> buf(4096);
  ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : "";
}

// Asleep in a read of its standard input, or of a copy of it (Wine reads
// standard input through a descriptor of its own).
bool blocked_reading_input(pid_t pid) {
  std::vector<std::string> call = syscall_of(pid);
  if (state_of(pid) != 'S' || call.empty() || call[0] != read_call_number(pid)) return false;
  long fd = std::strtol(call[1].c_str(), nullptr, 16);
  std::string input = target_of(pid, 0);
  return !input.empty() && target_of(pid, fd) == input;
}

}  // namespace

int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool waits_for_input(pid_t pid, const std::function<bool()> &exited, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited()) {
    if (blocked_reading_input(pid)) return true;
    if (ms_left(deadline) == 0) return false;
    usleep(500);
  }
  return false;
}

bool address_space_limit_works() {
  static const bool works = [] {
    pid_t pid = fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
      // A mapping is a system call that no compiler may leave out, unlike
      // a malloc whose result is only compared with null.
      const size_t limit = size_t{256} << 20, asked = size_t{512} << 20;
      struct rlimit lim = {limit, limit};
      if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(2);
      void *p = mmap(nullptr, asked, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      _exit(p == MAP_FAILED ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }();
  return works;
}

std::vector<std::string> command_line(const std::string &exe, const RunOptions &opts) {
  std::vector<std::string> argv;
  auto add_words = [&argv](const char *line) {
    std::istringstream words(line);
    for (std::string w; words >> w;) argv.push_back(w);
  };
  add_words(opts.emulator.c_str());
  const char *wrapper = std::getenv("HOST_TEST_WRAPPER");
  if (opts.wrap && wrapper) add_words(wrapper);
  argv.push_back(exe);
  argv.insert(argv.end(), opts.args.begin(), opts.args.end());
  return argv;
}

std::vector<char *> pointers_to(std::vector<std::string> &words) {
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

void exec_in(const TempDir &dir, std::vector<char *> &argv) {
  signal(SIGPIPE, SIG_DFL);
  if (chdir(dir.path().c_str()) != 0) _exit(126);
  execvp(argv[0], argv.data());
  _exit(127);
}

Child::Child(const TempDir &dir, const std::string &exe, const RunOptions &opts) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) fail("pipe");
  std::vector<std::string> words = command_line(exe, opts);
  std::vector<char *> argv = pointers_to(words);

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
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
    for (const std::string &e : opts.env) putenv(const_cast<char *>(e.c_str()));
    exec_in(dir, argv);
  }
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
  if (!reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &wstatus_, 0);
  }
  for (int fd : {in_, out_, err_})
    if (fd >= 0) ::close(fd);
}

std::string Child::read_out(size_t want, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (out_ >= 0 && from_target_text(out_buf_).size() < want) {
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

bool Child::exited() {
  if (reaped_) return true;
  if (waitpid(pid_, &wstatus_, WNOHANG) == pid_) reaped_ = true;
  return reaped_;
}

bool Child::waits_for_input(int timeout_ms) {
  auto gone = [this] { return exited(); };
  return ::waits_for_input(pid_, gone, timeout_ms);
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
      kill(pid_, SIGKILL);
      break;
    }
    for (auto &p : fds) {
      if (!p.revents) continue;
      int &fd = p.fd == out_ ? out_ : err_;
      if (!drain(fd, fd == out_ ? out_buf_ : err_buf_)) {
        ::close(fd);
        fd = -1;
      }
    }
  }
  // The child may have closed its pipes and still run.
  while (!exited()) {
    if (ms_left(deadline) == 0 && !r.timed_out) {
      r.timed_out = true;
      kill(pid_, SIGKILL);
    }
    usleep(200);
  }
  r.out = from_target_text(out_buf_);
  r.err = from_target_text(err_buf_);
  if (WIFEXITED(wstatus_)) r.status = WEXITSTATUS(wstatus_);
  if (WIFSIGNALED(wstatus_)) r.signal = WTERMSIG(wstatus_);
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
    if (!wine_failed(r) || attempt == 3) return r;
  }
}

std::unique_ptr<Child> start_waiting(const TempDir &dir, const std::string &exe, int timeout_ms) {
  for (int attempt = 1;; ++attempt) {
    auto child = std::make_unique<Child>(dir, exe);
    if (child->waits_for_input(timeout_ms)) return child;
    if (!wine_failed(child->wait(timeout_ms)) || attempt == 3) return nullptr;
  }
}

std::string from_target_text(const std::string &s) {
  if (!kWindowsTarget) return s;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    bool crlf = s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n';
    if (crlf) continue;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r'))
      ADD_FAILURE() << "a line end without a carriage return in: " << s;
    out += s[i];
  }
  return out;
}

bool ends_with(const std::string &s, const std::string &tail) {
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
  for (const auto &[what, count] : counts) s << " [" << what << "] x" << count << ";";
  return s.str();
}

void report(const std::string &summary) {
  testing::Test::RecordProperty("outcomes", summary);
  std::printf("%s\n", summary.c_str());
}

void expect_ended(const RunResult &r, const std::string &out, const std::string &err, int status) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.status, status);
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
  return r.status == 0 ? dir.read("out") : "";
}
