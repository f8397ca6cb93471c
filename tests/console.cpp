/*
 * Runs a program on a pseudo-terminal and gathers what it shows in screen_. Both read_until and
 * wait draw on read_some, which alone appends to the screen, and type sends keys through the same
 * master descriptor.
 */
#include "console.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

Terminal::Terminal(const TempDir &dir, const std::string &exe) {
  std::vector<std::string> words = command_line(exe, RunOptions());
  // argv points into words, so words must live until the child has called exec_in.
  std::vector<char *> argv = pointers_to(words);
  pid_t pid = forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) exec_in(dir, argv);
  process_.start(pid);
}

Terminal::~Terminal() {
  if (master_ >= 0) close(master_);
}

bool Terminal::read_some(Clock::time_point deadline) {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, ms_left(deadline)) <= 0) return false;
  char buf[4096];
  ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the child has gone
  screen_.append(buf, static_cast<size_t>(n));
  return true;
}

std::string Terminal::read_until(const std::string &tail, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ends_with(screen_, tail) && read_some(deadline)) {
  }
  return screen_;
}

void Terminal::type(const std::string &keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("typing failed");
}

int Terminal::wait(int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Drains the terminal before waiting for the exit, since a program blocked on a full terminal
  // would never end.
  while (read_some(deadline)) {
  }
  if (process_.runs_for(ms_left(deadline))) return -1;
  return WIFEXITED(process_.wstatus()) ? WEXITSTATUS(process_.wstatus()) : -1;
}
