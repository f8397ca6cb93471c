// The docs show what the tables of cases hold: each file is as ./dev.sh
// docs would make it, and every numeral in it is either written so or set
// apart by the rule of names (docs.cpp).
#include "docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner.h"
#include "temp_dir.h"

namespace {

// The tree whose docs are read: this one, or DOCS_TREE from the
// environment, where dev/numerals.sh changes a copy.
std::string tree() {
  const char *other = std::getenv("DOCS_TREE");
  return other != nullptr && *other != '\0' ? other : DOCS_TREE;
}

// The files that the test reads: all of them, or where DOCS_ONLY is set in
// the environment, as dev/numerals.sh sets it, that one alone.
std::vector<std::string> files() {
  std::vector<std::string> all = doc_files(tree());
  const char *only = std::getenv("DOCS_ONLY");
  if (only == nullptr || *only == '\0') return all;
  EXPECT_NE(std::find(all.begin(), all.end(), only), all.end())
      << "DOCS_ONLY names no file: " << only;
  return {only};
}

// The first line where a and b differ, with both versions of it.
std::string first_difference(const std::string &a, const std::string &b) {
  size_t at = 0, line = 1;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    if (a[at] == '\n') ++line;
    ++at;
  }
  auto line_at = [at](const std::string &s) {
    size_t from = s.rfind('\n', at == 0 ? 0 : at - 1);
    from = from == std::string::npos || at == 0 ? 0 : from + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + " is\n  " + line_at(a) + "\nwhere the tables make\n  " +
         line_at(b);
}

TEST(Docs, MadeFromTheTables) {
  for (const std::string &file : files()) {
    std::string text = read_file(tree() + "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    std::vector<std::string> problems;
    std::string made = remade(tree(), file, text, problems);
    for (const std::string &p : problems) ADD_FAILURE() << p;
    EXPECT_TRUE(text == made) << file
                              << " differs from what the tables make (./dev.sh docs remakes "
                                 "it): "
                              << first_difference(text, made);
  }
}

// A number that ./dev.sh docs does not write could drift from what the
// suite holds: each numeral is written, or it names (the rule in docs.cpp).
TEST(Docs, EveryNumeralIsWrittenOrNames) {
  int written = 0, names = 0;
  for (const std::string &file : files()) {
    std::string text = read_file(tree() + "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    std::vector<Numeral> found = numerals(tree(), file, text);
    for (const Numeral &n : found) {
      if (n.held == "written" || n.held == "quoted")
        ++written;
      else if (!n.held.empty())
        ++names;
      if (!n.held.empty()) continue;
      size_t line = static_cast<size_t>(
          std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n.at), '\n'));
      size_t from = text.rfind('\n', n.at);
      from = from == std::string::npos ? 0 : from + 1;
      ADD_FAILURE() << file << ":" << line + 1 << ": " << n.digits
                    << " is neither written by ./dev.sh docs nor a name's, in\n  "
                    << text.substr(from, text.find('\n', n.at) - from);
    }
  }
  std::printf("Docs: %d numerals written or quoted, %d names\n", written, names);
  if (files().size() == 1) return;  // one file may hold either kind alone
  EXPECT_GT(written, 0) << "no numeral is written by ./dev.sh docs";
  EXPECT_GT(names, 0) << "no numeral names";
}

// The names of every test of the suite's programs of tests: this one's,
// from gtest, and those that the others list. A row of the programs'
// tables is known by its name after the last slash.
std::vector<std::string> suite_tests() {
  std::vector<std::string> names;
  const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite &suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j)
      names.push_back(std::string(suite.name()) + "." + suite.GetTestInfo(j)->name());
  }
  RunOptions list = RunOptions().with_args({"--gtest_list_tests"}).unwrapped();
  list.emulator = TESTS_EMULATOR;
  for (const char *binary : {UNIT_TESTS_PATH, ALLOCATION_TESTS_PATH, SYSCALL_TESTS_PATH}) {
    RunResult listed = run_with_files(binary, {}, list);
    EXPECT_EQ(listed.status, 0) << binary << " --gtest_list_tests fails: " << listed.err;
    std::string suite;
    size_t at = 0;
    while (at < listed.out.size()) {
      size_t end = listed.out.find('\n', at);
      if (end == std::string::npos) end = listed.out.size();
      std::string line = listed.out.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line.rfind("Running main()", 0) == 0) continue;
      if (line[0] != ' ') {
        suite = line;
        continue;
      }
      std::string test = line.substr(2, line.find(' ', 2) - 2);
      names.push_back(suite + test);
    }
  }
  return names;
}

// Every test that the docs name as holding a rule is one of the suite's.
TEST(Docs, EveryTestNamedExists) {
  if (kWindowsTarget)
    GTEST_SKIP() << "this build tests Windows programs, and its test programs are Linux ones, "
                    "whose lists the runner would read as Windows text: the Linux builds check";
  std::vector<std::string> names = suite_tests();
  ASSERT_GT(names.size(), 100U) << "the suite lists too few tests to be whole";
  int checked = 0;
  for (const std::string &file : doc_files(tree())) {
    if (!names_tests(file)) continue;
    for (const Cited &c : cited_tests(file, read_file(tree() + "/" + file))) {
      ++checked;
      bool found = false;
      for (const std::string &n : names) {
        size_t slash = n.rfind('/');
        std::string base = n.substr(0, n.find('/') == std::string::npos ? n.size() : n.find('/'));
        // Table/Suite.Name/row: the test whose rows the table gives.
        std::string middle = n.find('/') == std::string::npos || slash == n.find('/')
                                 ? std::string()
                                 : n.substr(n.find('/') + 1, slash - n.find('/') - 1);
        if (c.row ? (slash != std::string::npos &&
                     n.compare(slash + 1, std::string::npos, c.name) == 0 &&
                     n.find("Case.") != std::string::npos)
                  : (n == c.name || base == c.name || middle == c.name ||
                     (slash != std::string::npos &&
                      n.compare(n.find('/') + 1, std::string::npos, c.name) == 0)))
          found = true;
      }
      EXPECT_TRUE(found) << c.file << ":" << c.line << " names "
                         << (c.row ? "the row " : "the test ") << c.name
                         << ", which the suite does not hold";
    }
  }
  std::printf("Docs: %d names of tests and rows checked\n", checked);
  EXPECT_GT(checked, 0) << "the docs name no test";
}

// A sentence that says a test holds a rule names the test, which
// EveryTestNamedExists then finds.
TEST(Docs, EveryClaimOfATestNamesIt) {
  const std::vector<Awaiting> &list = awaiting_claims();
  std::vector<int> used(list.size());
  int awaiting = 0, pages = 0;
  for (const std::string &file : files()) {
    if (!names_tests(file)) continue;
    ++pages;
    std::string text = read_file(tree() + "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    for (const std::string &sentence : unnamed_claims(file, text)) {
      bool waits = false;
      for (size_t i = 0; i < list.size(); ++i)
        if (file == list[i].file && sentence.rfind(list[i].start, 0) == 0) {
          waits = true;
          ++used[i];
        }
      if (waits) {
        ++awaiting;
        continue;
      }
      ADD_FAILURE() << file << ": this sentence says a test holds a rule, and names no test:\n  "
                    << sentence;
    }
  }
  if (files().size() == 1) return;  // the list's other pages are not read
  EXPECT_GT(pages, 1) << "no page that names tests was read";
  for (size_t i = 0; i < list.size(); ++i)
    EXPECT_GT(used[i], 0) << list[i].file << ": the awaiting sentence \"" << list[i].start
                          << "\" is named or gone: take it out of tests/docs.cpp";
  std::printf("Docs: %d sentences that name no test await their pages' owners\n", awaiting);
}

// A region or value whose file the test does not read would hold nothing.
TEST(Docs, EveryFragmentIsInAFileRead) {
  const std::vector<std::string> files = doc_files(tree());
  for (const std::string &file : fragment_files(tree()))
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
}

// The example's name and numbers come from sum.h's constants.
TEST(Docs, ExampleFromTheCode) {
  const std::vector<std::string> files = doc_files(tree());
  for (const std::string &file : example_files()) {
    ASSERT_NE(std::find(files.begin(), files.end(), file), files.end())
        << file << " is not a file that ./dev.sh docs writes";
    std::string text = read_file(DOCS_TREE "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    std::vector<std::string> problems;
    std::string made = example_remade(file, text, problems);
    for (const std::string &p : problems) ADD_FAILURE() << p;
    EXPECT_TRUE(text == made) << file
                              << " does not tell the example as sumhost/sum.h has it (./dev.sh "
                                 "docs remakes it): "
                              << first_difference(text, made);
  }
}

}  // namespace
