/*
 * Finds the example's phrases in the docs by regular expressions that leave the name and the
 * numbers open, so a phrase with outdated values still matches and can be put right. One table,
 * built from sum.h's constants, drives all three public functions: it gives the list of files, the
 * remade text and the spans of the captured values.
 */
#include "example_docs.h"

#include <regex>

#include "sum.h"

namespace {

// Each match of pattern in the file, of which there must be one at least,
// has its groups equal to made.
struct Phrase {
  const char *file;
  std::string pattern;
  // made[g - 1] is the text for group g, since group 0 is the whole match.
  std::vector<std::string> made;
};

std::vector<Phrase> phrases() {
  const std::string x = std::to_string(add_x), y = std::to_string(add_y);
  const std::string sum = std::to_string(add_x + add_y), name = add_name;
  // Each holds one capturing group, so every use of n or word in a pattern needs its own entry in
  // made, in the same order.
  const std::string n = "(-?\\d+)", word = "(\\w+)";
  // The first lua_pushnumber pattern ends in a newline after one number, which keeps it off the
  // row that shows two.
  return {
      {"README.md",
       "global\\s+function\\s+`" + word +
           "`\\s+that\\s+the\\s+script\\s+defines\\s+with\\s+the\\s+"
           "numbers\\s+" +
           n + "\\s+and\\s+" + n + ",\\s+and\\s+prints\\s+`The sum is " + n + "`",
       {name, x, y, sum}},
      {"README.md",
       "the\\s+host's\\s+`int`\\s+" + n + "\\s+arrives\\s+in\\s+`" + word +
           "`\\s+as\\s+the\\s+"
           "number\\s+" +
           n + "\\.0",
       {x, name, x}},
      {"README.md", "`call_add\\(" + n + ", " + n + "\\)`", {x, y}},
      {"README.md", "lua_getglobal\\(L, \"" + word + "\"\\)\\s+… │ " + word, {name, name}},
      {"README.md",
       "lua_pushnumber\\(L, " + n + "\\)\\s+… │ " + word + " │ " + n + "\\.0\n",
       {x, name, x}},
      {"README.md",
       "lua_pushnumber\\(L, " + n + "\\)\\s+… │ " + word + " │ " + n + "\\.0 │ " + n + "\\.0",
       {y, name, x, y}},
      {"README.md", "lua_call\\(L, 2, 1\\)\\s+… │ " + n + "\\.0", {sum}},
      {"README.md",
       "lua_tonumber\\(L, -1\\)\\s+… │ " + n + "\\.0\\s+read: " + n + "\\.0 → " + n,
       {sum, sum, sum}},
      {"README.md", "no\\s+room\\s+to\\s+call\\s+" + word + "\\)", {name}},
      {"man/sumhost.1",
       "print\\s+what\\s+its\\s+" + word + "\\s+function\\s+returns\\s+for\\s+" + n +
           "\\s+and\\s+" + n + "\n",
       {name, x, y}},
      {"man/sumhost.1",
       "\\.B\\s+" + word + "\nthat\\s+the\\s+script\\s+defines\\s+with\\s+the\\s+numbers\\s+" + n +
           "\\s+and\\s+" + n +
           "\\.\nIt\\s+prints\\s+the\\s+result\\s+as\\s+an\\s+integer,\n\\.RS\n"
           "\\.B\\s+The\\s+sum\\s+is\\s+" +
           n + "\n",
       {name, x, y, sum}},
      {"packaging/README-windows.txt",
       "calls\\s+the\\s+function\\s+" + word +
           "\\s+that\\s+it\\s+defines\\s+with\\s+the\\s+"
           "numbers\\s+" +
           n + "\\s+and\\s+" + n + ",",
       {name, x, y}},
  };
}

}  // namespace

std::vector<std::string> example_files() {
  std::vector<std::string> files;
  // Only neighbours are compared, so a file's phrases must stand together in the table or the file
  // is listed twice.
  for (const Phrase &p : phrases())
    if (files.empty() || files.back() != p.file) files.emplace_back(p.file);
  return files;
}

std::string example_remade(const std::string &file, const std::string &text,
                           std::vector<std::string> &problems) {
  std::string now = text;
  // Each phrase searches the text as the phrases before it left it.
  for (const Phrase &p : phrases()) {
    if (file != p.file) continue;
    std::regex pattern(p.pattern);
    std::string out;
    size_t done = 0;
    int found = 0;
    // The iterator points into now, so the changes gather in out until the loop ends.
    for (std::sregex_iterator m(now.begin(), now.end(), pattern), last; m != last; ++m) {
      ++found;
      for (size_t g = 1; g < m->size() && g <= p.made.size(); ++g) {
        auto at = static_cast<size_t>(m->position(g));
        // Copies what lies between the last group and this one, then the new value. Groups must
        // run left to right without nesting, or at - done would wrap below zero.
        out += now.substr(done, at - done) + p.made[g - 1];
        done = at + static_cast<size_t>(m->length(g));
      }
    }
    if (found == 0) problems.push_back(file + ": nothing matches " + p.pattern);
    // Adds the rest after the last group, or the whole text when nothing matched.
    out += now.substr(done);
    now = out;
  }
  return now;
}

std::vector<std::pair<size_t, size_t>> example_spans(const std::string &file,
                                                     const std::string &text) {
  // Spans are half-open and follow the table's order, not their order in the text.
  std::vector<std::pair<size_t, size_t>> spans;
  for (const Phrase &p : phrases()) {
    if (file != p.file) continue;
    std::regex pattern(p.pattern);
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), last; m != last; ++m)
      for (size_t g = 1; g < m->size() && g <= p.made.size(); ++g)
        spans.emplace_back(m->position(g), m->position(g) + m->length(g));
  }
  return spans;
}
