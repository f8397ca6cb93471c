// ./dev.sh docs: remakes, in the tree given, what the tables of cases and
// the example's constants make in the docs (docs.h). It writes only files
// that differ.
// With --numerals, it writes nothing and lists each numeral of the docs,
// one a line: its file, its offset, its digits and what holds it (docs.h);
// with --cited, each test and row that the docs name.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "docs.h"
#include "temp_dir.h"

namespace {

// Each file of the docs (only those that name tests, where naming), read,
// and given to each with its path and text; 1 where one cannot be read,
// or each fails on one.
template <typename Each>
int each_doc(const std::string &tree, bool naming, Each each) {
  int status = 0;
  for (const std::string &file : doc_files(tree)) {
    if (naming && !names_tests(file)) continue;
    std::string path = tree;
    path += "/";
    path += file;
    std::string text = read_file(path);
    if (text.empty()) {
      std::fprintf(stderr, "make_docs: cannot read %s\n", file.c_str());
      status = 1;
      continue;
    }
    if (!each(file, path, text)) status = 1;
  }
  return status;
}

int list_numerals(const std::string &tree) {
  return each_doc(tree, false,
                  [&tree](const std::string &file, const std::string &, const std::string &text) {
                    for (const Numeral &n : numerals(tree, file, text))
                      std::printf("%s\t%zu\t%s\t%s\n", file.c_str(), n.at, n.digits.c_str(),
                                  n.held.empty() ? "-" : n.held.c_str());
                    return true;
                  });
}

// The tests and rows that the docs name, one a line: a test by its full
// name, a row as row:NAME.
int list_cited(const std::string &tree) {
  return each_doc(
      tree, true, [](const std::string &file, const std::string &, const std::string &text) {
        for (const Cited &c : cited_tests(file, text))
          std::printf("%s%s\t%s:%d\n", c.row ? "row:" : "", c.name.c_str(), c.file.c_str(), c.line);
        return true;
      });
}

int remake(const std::string &tree) {
  return each_doc(
      tree, false,
      [&tree](const std::string &file, const std::string &path, const std::string &text) {
        std::vector<std::string> problems;
        std::string made = remade(tree, file, text, problems);
        for (const std::string &p : problems) std::fprintf(stderr, "make_docs: %s\n", p.c_str());
        if (!problems.empty()) return false;
        if (made == text) return true;
        std::ofstream out(path, std::ios::binary);
        out << made;
        if (!out.flush()) {
          std::fprintf(stderr, "make_docs: cannot write %s\n", path.c_str());
          return false;
        }
        std::printf("make_docs: remade %s\n", file.c_str());
        return true;
      });
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--numerals") return list_numerals(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--cited") return list_cited(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_docs [--numerals|--cited] TREE\n");
    return 2;
  }
  return remake(argv[1]);
}
