// The example that sumhost runs, add(10, 15), as the docs tell it: each
// phrase is made from the constants of sum.h, so that changing them fails
// the docs test until ./dev.sh docs writes the docs again.
#ifndef TESTS_EXAMPLE_DOCS_H
#define TESTS_EXAMPLE_DOCS_H

#include <string>
#include <utility>
#include <vector>

// The files, relative to the tree's root, that tell the example.
std::vector<std::string> example_files();

// text, the content of file, with every phrase of the example remade. A
// phrase that cannot be found goes into problems.
std::string example_remade(const std::string &file, const std::string &text,
                           std::vector<std::string> &problems);

// The spans of text that the example's phrases write, for the docs test's
// count of the numerals ./dev.sh docs writes.
std::vector<std::pair<size_t, size_t>> example_spans(const std::string &file,
                                                     const std::string &text);

#endif
