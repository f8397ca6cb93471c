// The docs show what the tables of cases hold: each file is as ./dev.sh
// docs would make it.
#include "docs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

TEST(Docs, MadeFromTheTables) {
  for (const std::string &file : doc_files()) {
    std::string text = read_file(DOCS_TREE "/" + file);
    ASSERT_FALSE(text.empty()) << "cannot read " << file;
    std::vector<std::string> problems;
    std::string made = remade(file, text, problems);
    for (const std::string &p : problems) ADD_FAILURE() << p;
    EXPECT_EQ(text, made) << file << " differs from what the tables make: run ./dev.sh docs";
  }
}

}  // namespace
