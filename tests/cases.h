// The tables of cases that the black-box tests run, and that the docs are
// made from (./dev.sh docs): each row is run by the suite, and the README,
// the man pages and the Windows README show what the rows hold.
#ifndef TESTS_CASES_H
#define TESTS_CASES_H

#include <string>
#include <vector>

#include "script_case.h"

// A value that add returns, and the integer that the sum line then shows.
struct Return {
  const char *name;
  std::string lua;   // an expression, as add.lua returns it
  std::string sum;   // what follows "The sum is "
  std::string note;  // what the README adds to the row, if anything
};

// How print shows a NaN on one platform.
struct NanShown {
  const char *platform;  // as docs/platforms.md names it
  const char *text;
};

const std::vector<Return> &add_returns();
const std::vector<ScriptCase> &sumhost_cases();
const std::vector<ScriptCase> &meanhost_cases();
const std::vector<NanShown> &nan_shown();

// The case of that name in the table; fails the test where there is none.
const ScriptCase &case_named(const std::vector<ScriptCase> &table, const std::string &name);

// The platform the programs under test are built for, as nan_shown names it.
const char *target_platform();

#endif
