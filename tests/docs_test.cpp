// The docs show what the tables of cases hold: each file is as ./dev.sh
// docs would make it.
#include "docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "example_docs.h"
#include "temp_dir.h"

namespace {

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
  for (const std::string &file : doc_files()) {
    std::string text = read_file(DOCS_TREE "/" + file);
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

// A region or value whose file the test does not read would hold nothing.
TEST(Docs, EveryFragmentIsInAFileRead) {
  const std::vector<std::string> &files = doc_files();
  for (const std::string &file : fragment_files())
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << file;
}

// The example's name and numbers come from sum.h's constants.
TEST(Docs, ExampleFromTheCode) {
  const std::vector<std::string> &files = doc_files();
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
