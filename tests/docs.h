// What ./dev.sh docs makes from the tables of cases (cases.h) and the
// numbers of the rules (stack_rules.h, conversion_rule.h), and where it
// goes: whole regions between two marker lines, and values that a pattern
// finds in running text. The docs test compares; make_docs writes.
#ifndef TESTS_DOCS_H
#define TESTS_DOCS_H

#include <string>
#include <vector>

// The files, relative to the tree's root, whose numerals the docs test
// holds: the README, docs/*.md, man/*.1, the Windows README, and the
// sources of host/, sumhost/ and meanhost/ (their comments). A folder that
// holds none of its kind gives a name that cannot be read.
std::vector<std::string> doc_files(const std::string &tree);

// Whether file is one of the pages that may name tests: the README,
// docs/*.md and the man pages.
bool names_tests(const std::string &file);

// The file of every region and value, once for each.
std::vector<std::string> fragment_files(const std::string &tree);

// text, the content of file, with every region and value remade from the
// tables. What cannot be found (a marker, a pattern) goes into problems.
std::string remade(const std::string &tree, const std::string &file, const std::string &text,
                   std::vector<std::string> &problems);

// The files that tell the example sumhost runs, add(10, 15), from sum.h's
// constants; and text, the content of file, with the example's phrases
// alone remade (a phrase that cannot be found goes into problems).
std::vector<std::string> example_files();
std::string example_remade(const std::string &file, const std::string &text,
                           std::vector<std::string> &problems);

// A numeral of a file of the tree (a run of digits, in a source's comments
// alone), and what holds it: "written" by ./dev.sh docs, "quoted" in a code
// span that the sources hold verbatim, the form by which the rule of names
// (docs.cpp) sets it apart, or nothing.
struct Numeral {
  size_t at;
  std::string digits;
  std::string held;
};
std::vector<Numeral> numerals(const std::string &tree, const std::string &file,
                              const std::string &text);

// A test that a page of the docs names as holding a rule: a test by its
// full name in code (`Suite.Name`), or a row of the programs' tables, named
// in code after the word row or rows.
struct Cited {
  std::string file;
  int line;
  std::string name;
  bool row;
};
std::vector<Cited> cited_tests(const std::string &file, const std::string &text);

// The sentences of a page that say a test holds a rule (their verb: the
// suite, a test, a probe, a sweep, an oracle or the vectors check, hold,
// prove, catch or assert, with no "no" before) and name no test: no
// `Suite.Name`, no row after the word row, no link to the table of
// docs/library.md (nor, on that page, the words "the table"). Each is
// squeezed to one line.
std::vector<std::string> unnamed_claims(const std::string &file, const std::string &text);

// The sentences that unnamed_claims finds but that their page's owner is
// still to mend, each by its file and its first words: the list shrinks
// only.
struct Awaiting {
  const char *file;
  const char *start;
};
const std::vector<Awaiting> &awaiting_claims();

#endif
