// A program on a pseudo-terminal, as a user at a console sees it.
#ifndef TESTS_CONSOLE_H
#define TESTS_CONSOLE_H

#include <sys/types.h>

#include <string>

#include "runner.h"

class Terminal {
 public:
  Terminal(const TempDir &dir, const std::string &exe);
  ~Terminal();
  Terminal(const Terminal &) = delete;
  Terminal &operator=(const Terminal &) = delete;

  // Reads the screen until it ends with tail or timeout passes; returns all read.
  std::string read_until(const std::string &tail, int timeout_ms);
  void type(const std::string &keys);
  bool exited();
  // True once the program is seen blocked reading the terminal.
  bool waits_for_input(int timeout_ms);
  // Reads to the end and reaps: the exit status, or -1 on timeout or a signal.
  int wait(int timeout_ms);
  const std::string &screen() const { return screen_; }

 private:
  // Appends what the terminal shows next; false at its end or the deadline.
  bool read_some(Clock::time_point deadline);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  bool reaped_ = false;
  int wstatus_ = 0;
};

#endif
