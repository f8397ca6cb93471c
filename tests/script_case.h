// One run of a program on a script of its own, as a row of a table: the
// black-box tests of both programs are made of these.
#ifndef TESTS_SCRIPT_CASE_H
#define TESTS_SCRIPT_CASE_H

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "runner.h"

// What stands where the program looks for its script.
enum class Fixture : uint8_t {
  kSource,      // a file holding the row's script
  kNone,        // nothing
  kExample,     // the shipped example of that name, from examples/
  kDirectory,   // a folder
  kCompiled,    // the script precompiled by the target's luac
  kTruncated,   // the first half of the compiled script
  kBadVersion,  // the compiled script, claiming another version
  kBadOpcode,   // the compiled script, with an invalid first instruction
};

// A row: the script, and all that the program must write and its status.
// The setters change what the run is given, which is Enter, then end of
// file, unless they say otherwise.
struct ScriptCase {
  ScriptCase(const char *case_name, std::string source, std::string want_out, std::string want_err,
             int want_status)
      : name(case_name),
        script(std::move(source)),
        out(std::move(want_out)),
        err(std::move(want_err)),
        status(want_status) {}

  ScriptCase &from(Fixture f) {
    fixture = f;
    return *this;
  }
  ScriptCase &given(std::string keys) {
    run.input = std::move(keys);
    return *this;
  }
  ScriptCase &with_args(std::vector<std::string> a) {
    run.args = std::move(a);
    return *this;
  }
  ScriptCase &without_input() {
    run.stdin_closed = true;
    return *this;
  }
  ScriptCase &with_memory_limit() {
    limit_memory = true;
    return *this;
  }
  // Makes the row skip, saying why: what it expects is not known here.
  ScriptCase &skipped(std::string reason) {
    skip = std::move(reason);
    return *this;
  }
  // Makes the row one of the README's: text says what the script is.
  ScriptCase &shown(std::string text) {
    shown_as = std::move(text);
    return *this;
  }

  const char *name;
  std::string script;
  std::string out;  // all of standard output but the prompt, which follows it on status 0
  std::string err;
  int status;
  Fixture fixture = Fixture::kSource;
  RunOptions run = input("\n");
  bool limit_memory = false;  // 512 MiB of address space, where a limit can hold
  std::string shown_as;       // how the README names the script; empty: not shown
  std::string skip;           // why the row cannot run here; empty: it runs
};

inline void PrintTo(const ScriptCase &c, std::ostream *os) { *os << c.name; }

// Runs program in a new folder that holds script_name as the case has it,
// and checks everything it writes and how it ends.
void expect_case(const std::string &program, const std::string &script_name, const ScriptCase &c);

// line, times over.
std::string repeated(const std::string &line, int times);

// 4 KiB of bytes that are neither a "#" line nor a precompiled chunk.
std::string random_bytes();

#endif
