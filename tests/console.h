// A program on a pseudo-terminal, as a user at a console sees it.
#ifndef TESTS_CONSOLE_H
#define TESTS_CONSOLE_H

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
  bool runs_for(int ms) { return process_.runs_for(ms); }
  // Reads to the end and reaps: the exit status, or -1 on timeout or a signal.
  int wait(int timeout_ms);
  const std::string &screen() const { return screen_; }

 private:
  // Appends what the terminal shows next; false at its end or the deadline.
  bool read_some(Clock::time_point deadline);

  Process process_;
  int master_ = -1;
  std::string screen_;
};

#endif
