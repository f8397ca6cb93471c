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

const std::vector<Return> &add_returns();
const std::vector<ScriptCase> &sumhost_cases();
const std::vector<ScriptCase> &meanhost_cases();

// The case of that name in the table; fails the test where there is none.
const ScriptCase &case_named(const std::vector<ScriptCase> &table, const std::string &name);

#endif
