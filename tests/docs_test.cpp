// The docs show what the tables of cases hold: each file is as ./dev.sh
// docs would make it, and every numeral in it is either written so or set
// apart by the rule of names (docs.cpp).
#include "docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

// The tree whose docs are read: this one, or DOCS_TREE from the
// environment, where dev/numerals.sh changes a copy.
std::string tree() {
  const char *other = std::getenv("DOCS_TREE");
  return other != nullptr && *other != '\0' ? other : DOCS_TREE;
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
  for (const std::string &file : doc_files(tree())) {
    std::string text = read_file(tree() + "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    std::vector<std::string> problems;
    std::string made = remade(file, text, problems);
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
  int written = 0, names = 0, untied = 0;
  for (const std::string &file : doc_files(tree())) {
    std::string text = read_file(tree() + "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    for (const Numeral &n : numerals(tree(), file, text)) {
      if (n.held == "written" || n.held == "quoted")
        ++written;
      else if (n.held == "untied")
        ++untied;
      else if (!n.held.empty())
        ++names;
      if (!n.held.empty()) continue;
      size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + n.at, '\n'));
      size_t from = text.rfind('\n', n.at);
      from = from == std::string::npos ? 0 : from + 1;
      ADD_FAILURE() << file << ":" << line + 1 << ": " << n.digits
                    << " is neither written by ./dev.sh docs nor a name's, in\n  "
                    << text.substr(from, text.find('\n', n.at) - from);
    }
  }
  std::printf("Docs: %d numerals written or quoted, %d names, %d not yet tied (tests/docs.cpp)\n",
              written, names, untied);
  EXPECT_GT(written, 0) << "no numeral is written by ./dev.sh docs";
  EXPECT_GT(names, 0) << "no numeral names";
}

// A region or value whose file the test does not read would hold nothing.
TEST(Docs, EveryFragmentIsInAFileRead) {
  const std::vector<std::string> files = doc_files(tree());
  for (const std::string &file : fragment_files())
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
}

}  // namespace
