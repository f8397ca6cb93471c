// ./dev.sh docs: remakes, in the tree given, what the tables of cases
// make in the docs (docs.h), and the example as sum.h has it
// (example_docs.h). It writes only files that differ.
// With --numerals, it writes nothing and lists each numeral of the docs,
// one a line: its file, its offset, its digits and what holds it (docs.h);
// with --cited, each test and row that the docs name.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "docs.h"
#include "example_docs.h"
#include "temp_dir.h"

namespace {

int list_numerals(const std::string &tree) {
  int status = 0;
  for (const std::string &file : doc_files(tree)) {
    std::string path = tree;
    path += "/";
    path += file;
    std::string text = read_file(path);
    if (text.empty()) {
      std::fprintf(stderr, "make_docs: cannot read %s\n", file.c_str());
      status = 1;
    }
    for (const Numeral &n : numerals(tree, file, text))
      std::printf("%s\t%zu\t%s\t%s\n", file.c_str(), n.at, n.digits.c_str(),
                  n.held.empty() ? "-" : n.held.c_str());
  }
  return status;
}

// The tests and rows that the docs name, one a line: a test by its full
// name, a row as row:NAME.
int list_cited(const std::string &tree) {
  int status = 0;
  for (const std::string &file : doc_files(tree)) {
    if (file.rfind("docs/", 0) != 0 && file != "README.md" && file.rfind("man/", 0) != 0) continue;
    std::string path = tree;
    path += "/";
    path += file;
    std::string text = read_file(path);
    if (text.empty()) {
      std::fprintf(stderr, "make_docs: cannot read %s\n", file.c_str());
      status = 1;
    }
    for (const Cited &c : cited_tests(file, text))
      std::printf("%s%s\t%s:%d\n", c.row ? "row:" : "", c.name.c_str(), c.file.c_str(), c.line);
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::string(argv[1]) == "--numerals") return list_numerals(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--cited") return list_cited(argv[2]);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_docs [--numerals|--cited] TREE\n");
    return 2;
  }
  std::string tree = argv[1];
  int status = 0;
  for (const std::string &file : doc_files(tree)) {
    std::string path = tree;
    path += "/";
    path += file;
    std::string text = read_file(path);
    std::vector<std::string> problems;
    std::string made = example_remade(file, remade(tree, file, text, problems), problems);
    for (const std::string &p : problems) std::fprintf(stderr, "make_docs: %s\n", p.c_str());
    if (text.empty() || !problems.empty()) {
      status = 1;
      continue;
    }
    if (made == text) continue;
    std::ofstream out(path, std::ios::binary);
    out << made;
    if (!out.flush()) {
      std::fprintf(stderr, "make_docs: cannot write %s\n", path.c_str());
      status = 1;
      continue;
    }
    std::printf("make_docs: remade %s\n", file.c_str());
  }
  return status;
}
