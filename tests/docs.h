// What ./dev.sh docs makes from the tables of cases (cases.h) and the
// numbers of the rules (stack_rules.h, conversion_rule.h), and where it
// goes: whole regions between two marker lines, and values that a pattern
// finds in running text. The docs test compares; make_docs writes.
#ifndef TESTS_DOCS_H
#define TESTS_DOCS_H

#include <string>
#include <vector>

// The files, relative to the tree's root, that hold what the tables make.
const std::vector<std::string> &doc_files();

// The file of every region and value, once for each.
std::vector<std::string> fragment_files();

// text, the content of file, with every region and value remade from the
// tables. What cannot be found (a marker, a pattern) goes into problems.
std::string remade(const std::string &file, const std::string &text,
                   std::vector<std::string> &problems);

#endif
