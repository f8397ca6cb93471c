/*
 * Computes the tables, numbers and names that the documentation shares with the tests, the headers
 * and the programs, writes them into a page's text, and finds the numbers and claims on a page
 * that nothing of the kind holds. A Region is the text between two marker lines, and a Values is a
 * regular expression whose groups are rewritten one by one. remade() puts the regions in first and
 * then runs the values over the result, collecting what it cannot place in the caller's problems.
 * numerals() uses the same two lists to tell a written number from one that only names something,
 * quotes a source or stands free. values() and sources() keep their results in function statics
 * for one tree at a time, so calling them with another tree refills what earlier references point
 * to.
 */
#include "docs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <lua.hpp>
#include <regex>
#include <stdexcept>

#include "cases.h"
#include "conversion_rule.h"
#include "hard_doubles.h"
#include "platform.h"
#include "runner.h"
#include "stack_rules.h"
#include "sum.h"

namespace {

// Lines between "<!-- made by ./dev.sh docs: NAME -->" (".\" made by
// ./dev.sh docs: NAME" in a man page) and the end marker.
struct Region {
  // A path from the top of the tree, with forward slashes. It is compared by its text with the
  // file a caller asks for, so it must be spelled as doc_files() spells it.
  const char *file;
  std::string name;
  std::string made;  // whole lines
  // What went wrong while made was built. remade_regions() hands it on when this region's own file
  // is remade, so a fault in the claims table is reported for docs/release.md and not for the
  // other pages.
  std::vector<std::string> problems;
};

// Each match of pattern in the file, of which there must be one at least,
// has its groups equal to made.
struct Values {
  const char *file;
  // An ECMAScript regular expression searched for in the whole file, line ends included. Its
  // capturing groups are the parts to rewrite; a group that is there just for alternatives has to
  // be (?:...), or it shifts the numbering.
  std::string pattern;
  // Entry g - 1 is the text for group g. Groups past the end of this list are left as the page has
  // them.
  std::vector<std::string> made;
};

// The length is tested first because the subtraction is unsigned and would wrap for a string
// shorter than the ending. An empty ending fits every string, which doc_files() uses to take all
// the files of a source folder.
bool has_end(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The size test asks for a character before ".1", so the bare name ".1" is not a man page.
bool is_man_page(const std::string &file) {
  return file.size() > 2 && file.substr(file.size() - 2) == ".1";
}

// The marker is a comment in the page's own format, so it does not show when the page is rendered.
// Its line end belongs to it: what follows the marker is the first whole line of the region.
std::string begin_marker(const std::string &file, const std::string &name) {
  if (is_man_page(file)) return ".\\\" made by ./dev.sh docs: " + name + "\n";
  return "<!-- made by ./dev.sh docs: " + name + " -->\n";
}

// Starts with a whole line of its own, so the text made for a region has to end in a line end, or
// the marker would be glued to its last line.
std::string end_marker(const std::string &file, const std::string &name) {
  if (is_man_page(file)) return ".\\\" end of " + name + "\n";
  return "<!-- end of " + name + " -->\n";
}

// Empty lines are kept, and a line end at the very end adds no empty line after it: "a\n\nb\n"
// gives "a", "" and "b", and so does the same text without its last line end. An empty text has no
// lines.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// A bar would end the table's cell even inside a code span, so it is written as \| there.
std::string code(const std::string &s) {
  std::string escaped;
  for (char c : s) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return "`" + escaped + "`";
}

// A stream's lines as a table cell, each in code, one below the other.
std::string cell(const std::string &stream, bool prompt) {
  // The separator goes in only when something is there already, so a run that prints nothing but
  // the prompt gets no leading <br>. A cell with neither lines nor prompt says "nothing" rather
  // than staying blank.
  std::string out;
  for (const std::string &line : lines_of(stream)) out += (out.empty() ? "" : "<br>") + code(line);
  if (prompt) out += (out.empty() ? "" : "<br>") + std::string("the prompt");
  return out.empty() ? "nothing" : out;
}

// Neighbouring cases with the same output, error and status share one row, their inputs joined by
// "; ". Only neighbours are merged, so the order of the cases decides how many rows there are. A
// case with an empty shown_as is passed over and does not split a group.
std::string bad_input_table(const char *script, const std::vector<ScriptCase> &cases) {
  std::string t = "| `" + std::string(script) +
                  "` holds | standard output | standard error | status |\n|---|---|---|---|\n";
  // Points at the first case of the open group, inside the caller's vector, which outlives the
  // call. It is null until a shown case has been met.
  const ScriptCase *group = nullptr;
  std::string shown;
  // Writes the open group as a row. A status of 0 is taken to mean that the host got as far as its
  // prompt, so the output cell then names the prompt too.
  auto flush = [&] {
    if (group == nullptr) return;
    t += "| " + shown + " | " + cell(group->out, group->status == 0) + " | " +
         cell(group->err, false) + " | " + std::to_string(group->status) + " |\n";
  };
  for (const ScriptCase &c : cases) {
    if (c.shown_as.empty()) continue;
    if (group != nullptr && c.out == group->out && c.err == group->err &&
        c.status == group->status) {
      shown += "; " + c.shown_as;
      continue;
    }
    flush();
    group = &c;
    shown = c.shown_as;
  }
  // A row is otherwise written when a different case follows it, so the last group needs this
  // call. With no shown case at all it does nothing, and the table is its heading alone.
  flush();
  return t;
}

// The Lua text passes through code(), which escapes bars; the note and the sum go in as they are
// and so must not hold one.
std::string returns_table() {
  std::string t = "| `add` returns | printed |\n|---|---|\n";
  for (const Return &r : add_returns())
    t += "| " + code(r.lua) + (r.note.empty() ? "" : " (" + r.note + ")") + " | " + r.sum + " |\n";
  return t;
}

// A line of text for a man page's no-fill block.
std::string roff(const std::string &line) {
  // A line that starts with a dot or an apostrophe would be read as a roff request and vanish from
  // the page. The zero-width \& in front makes it text again.
  std::string out = !line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" : "";
  for (char c : line) {
    // A bare backslash would start an escape, and plain quotes can be turned into typographic ones
    // or end a request's argument, so each is written by its roff name. A reader can then copy the
    // example from the page as it was typed.
    if (c == '\\')
      out += "\\e";
    else if (c == '\'')
      out += "\\(aq";
    else if (c == '"')
      out += "\\(dq";
    else
      out += c;
  }
  return out;
}

// What a run shows on a terminal: its output, then the prompt without its
// last two bytes, which the man pages describe in words.
std::string shown_run(const ScriptCase &c) {
  // The std::string made from kPrompt has no terminating NUL, so size() - 2 cuts exactly the
  // prompt's last two bytes. They are not plain text, and the man page could not show them as
  // such.
  std::string out;
  for (const std::string &line : lines_of(c.out)) out += roff(line) + "\n";
  std::string prompt = kPrompt;
  return out + prompt.substr(0, prompt.size() - 2) + "\n";
}

// A platform as the docs name it: a Linux architecture by its key.
std::string platform_name(const PlatformRow &row) {
  if (std::string(row.kind) == "windows") return std::string("Windows ") + row.key + " under Wine";
  return row.key;
}

// The Linux architectures of the table, in its order; without the build
// machine's (amd64), where others is true.
std::vector<std::string> linux_archs(bool others) {
  // The order of the platform rows is kept, and with it the order in which the install and
  // platform pages list the names.
  std::vector<std::string> archs;
  for (const PlatformRow &row : platform_rows())
    if (std::string(row.kind) == "linux" && !(others && std::string(row.key) == "amd64"))
      archs.emplace_back(row.key);
  return archs;
}

// A count as the docs write it: a word up to twelve.
std::string count_word(size_t n) {
  // The index is the count itself, from "no" for 0 to "twelve" for 12. The bound is taken from the
  // array, so 13 and above come out in digits.
  static const char *const words[] = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                      "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  return n < sizeof words / sizeof words[0] ? words[n] : std::to_string(n);
}

// The table of the Linux architectures that the build machine (amd64)
// runs under qemu-user: all but its own and i386, which it runs natively.
std::string qemu_rows() {
  std::string rows = "| platform | command |\n|---|---|\n";
  for (const PlatformRow &row : platform_rows()) {
    const std::string key = row.key;
    // A row is left out before its qemu field is read, so only the rows that get a line in the
    // table need that field.
    if (std::string(row.kind) != "linux" || key == "amd64" || key == "i386") continue;
    rows += "| " + key;
    rows += ", under `";
    rows += row.qemu;
    rows += "` | `./dev.sh test-arch " + key + "` |\n";
  }
  return rows;
}

std::string nan_sentence() {
  // Groups the platforms by the text they print for NaN, in the order in which each text first
  // turns up. A vector searched in line keeps that order; a map would sort the texts and change
  // the sentence.
  std::vector<std::pair<std::string, std::vector<std::string>>> by_text;
  for (const PlatformRow &row : platform_rows()) {
    auto it = by_text.begin();
    while (it != by_text.end() && it->first != row.nan) ++it;
    // insert() gives back an iterator to the new entry. The old one cannot be used after the
    // vector has grown, and the next line needs it to add the platform.
    if (it == by_text.end()) it = by_text.insert(it, {row.nan, {}});
    it->second.push_back(platform_name(row));
  }
  std::string s = "`average()` with no arguments gives NaN, which `print` shows";
  // Two joins are nested here: platforms within a group are parted by ", " and a last " and ",
  // groups by "," and a last ", and". Three groups read: as `a` on x and y, as `b` on z, and as
  // `c` on w.
  for (size_t i = 0; i < by_text.size(); ++i) {
    const auto &platforms = by_text[i].second;
    std::string names;
    for (size_t j = 0; j < platforms.size(); ++j)
      names += (j == 0 ? "" : j + 1 == platforms.size() ? " and " : ", ") + platforms[j];
    s += std::string(i == 0                    ? ""
                     : i + 1 == by_text.size() ? ", and"
                                               : ",") +
         " as `" + by_text[i].first + "` on " + names;
  }
  return s + ".\n";
}

// Takes off one line end at most, so an empty line before it survives. A text without one comes
// back unchanged.
std::string without_line_end(const std::string &s) {
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}

// Puts a backslash before each character that has a meaning of its own in an ECMAScript pattern,
// so that the result matches s literally. Bytes of UTF-8 characters are none of these and pass
// through untouched.
std::string regex_escaped(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// A plant of dev/plants (docs/release.md): its name and the lines its
// check must fail with.
struct Plant {
  std::string name;
  std::vector<std::string> lines;
  bool full;  // of dev/plants/full/, run by prove-checks --all
};

// The words of shell source from at, as bash reads them with no
// expansion: quotes removed, an expansion ($V, $(version)) left as it is
// written, comments skipped. They end at an unquoted ")" (which at is then
// past) or, where line is true, at the line's end. False on a quote left
// open.
bool shell_words(const std::string &s, size_t &at, bool line, std::vector<std::string> &words) {
  // Works on a copy of the position: at moves only when the words were read to their end. On false
  // it stays where it was, just past what the caller had found, so the caller's next search still
  // goes forward.
  size_t i = at;
  for (;;) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || (!line && s[i] == '\n'))) ++i;
    // A backslash before a line end joins two lines, also where line is true. This is how one
    // command's words can run over several lines of the source.
    if (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == '\n') {
      i += 2;
      continue;
    }
    // A line end gets here only where line is true, since otherwise it was skipped as space above.
    // It is not consumed, so a search for "\n@test " from at can still use it.
    if (i >= s.size() || s[i] == '\n') break;
    // Tested between words only, so a # inside a word, as in a#b, is an ordinary character, as it
    // is in bash.
    if (s[i] == '#') {
      i = s.find('\n', i);
      if (i == std::string::npos) i = s.size();
      continue;
    }
    if (s[i] == ')') {
      ++i;
      break;
    }
    std::string w;
    // Quoted and bare pieces that touch are one word: a'b c'd gives "ab cd". A pair of quotes with
    // nothing inside still makes a word, an empty one, which counts towards the three words of a
    // table's case.
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ')') {
      if (s[i] == '\'') {
        // Nothing is special between single quotes, not even a backslash, so the next quote ends
        // the piece.
        size_t end = s.find('\'', i + 1);
        if (end == std::string::npos) return false;
        w += s.substr(i + 1, end - i - 1);
        i = end + 1;
      } else if (s[i] == '"') {
        for (++i; i < s.size() && s[i] != '"'; ++i) {
          // Between double quotes a backslash is dropped only before the characters listed; before
          // another character both stay, so "\d" keeps its backslash.
          if (s[i] == '\\' && i + 1 < s.size() && std::strchr("\"\\$`\n", s[i + 1]) != nullptr) ++i;
          // A command substitution is copied whole up to the first closing parenthesis, so a
          // double quote inside it does not end the string. One nested in another is cut at the
          // inner parenthesis.
          if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '(') {
            size_t end = s.find(')', i);
            if (end == std::string::npos) return false;
            w += s.substr(i, end + 1 - i);
            i = end;
            continue;
          }
          w += s[i];
        }
        // The loop above ran off the end of the text without meeting the closing quote.
        if (i >= s.size()) return false;
        ++i;
      } else if (s[i] == '\\' && i + 1 < s.size()) {
        w += s[i + 1];
        i += 2;
      } else {
        w += s[i++];
      }
    }
    words.push_back(w);
  }
  // In either mode an unquoted ")" has been stepped over by now, while a line end is still ahead.
  at = i;
  return true;
}

// The plants of a file of dev/plants: each case of a table (cases=(...),
// three words each: its name, its plant, its lines), and each @test whose
// lines are the words given to fails_with or package_fails (less its
// -a ARCH). What cannot be read goes into problems.
std::vector<Plant> plants_of(const std::string &file, const std::string &text,
                             std::vector<std::string> &problems) {
  std::vector<Plant> plants;
  // Decided by the path alone; claims_table() marks the rows of such plants with "full".
  const bool full = file.find("/full/") != std::string::npos;
  for (size_t at = text.find("cases=("); at != std::string::npos; at = text.find("cases=(", at)) {
    // The length of "cases=(". Moving past it before reading means that a table that cannot be
    // read is reported once and the search goes on behind its opening.
    at += 7;
    std::vector<std::string> w;
    // Reads across lines to the closing parenthesis. One word too many or a forgotten quote shifts
    // all the words after it, so a count that does not divide by three discards the whole table
    // instead of pairing names with the wrong lines.
    if (!shell_words(text, at, false, w) || w.empty() || w.size() % 3 != 0) {
      problems.push_back(file + ": a table of cases that is not three words each");
      continue;
    }
    // The middle word, the plant itself, is not kept. The third may hold several lines, and each
    // becomes an entry of its own.
    for (size_t i = 0; i < w.size(); i += 3) plants.push_back({w[i], lines_of(w[i + 2]), full});
  }
  // Begins with a line end, so that only an @test at the start of a line counts, not one mentioned
  // in a comment or a string.
  static const std::string test = "\n@test ";
  for (size_t at = text.find(test); at != std::string::npos; at = text.find(test, at)) {
    at += test.size();
    std::vector<std::string> name;
    // Both positions are found before shell_words() moves at. The test ends at the first closing
    // brace that has a line to itself with no indent.
    size_t body = text.find('\n', at), end = text.find("\n}\n", at);
    // The line has to be exactly a quoted name and the opening brace, which makes two words.
    if (!shell_words(text, at, true, name) || name.size() != 2 || end == std::string::npos) {
      problems.push_back(file + ": an @test that cannot be read");
      continue;
    }
    Plant p{name[0], {}, full};
    // Walks the body line by line. end is the line end before the closing brace, so the step after
    // the last line of the body lands past it and stops the loop.
    for (size_t line = body + 1; line < end; line = text.find('\n', line) + 1) {
      size_t from = text.find_first_not_of(' ', line);
      for (const char *command : {"fails_with ", "package_fails "}) {
        // The command must be the first thing on its line after spaces, so a command named in a
        // comment or used as another's argument is not taken.
        if (text.compare(from, std::strlen(command), command) != 0) continue;
        std::vector<std::string> w;
        size_t args = from + std::strlen(command);
        if (!shell_words(text, args, true, w))
          problems.push_back(file + ": " + p.name + ": a quote left open");
        // An -a takes the next word, the architecture, with it. What remains are the lines the
        // check must print, in the order given.
        for (size_t i = 0; i < w.size(); ++i)
          if (w[i] == "-a")
            ++i;
          else
            p.lines.push_back(w[i]);
      }
    }
    // A test that uses neither command is no plant and is left out with no problem noted. If a
    // claim names it, claims_table() reports it as missing.
    if (!p.lines.empty()) plants.push_back(p);
  }
  return plants;
}

// A plant's line as the table shows it, its expansions named in words
// (VERSION, VERSION-1 for the package's version); one of no such name goes
// into problems.
std::string plant_line(const std::string &line, std::vector<std::string> &problems) {
  // The shell variables that the plants' lines may hold, with the word that the page shows for
  // each. A plant that uses a new variable needs a new entry here, or the table reports it.
  static const std::pair<const char *, const char *> names[] = {
      {"$upstream", "VERSION"}, {"${V}", "VERSION-1"},
      {"$V", "VERSION-1"},      {"$win64", "lua-hosts-VERSION-win64.zip"},
      {"$CLONE", "CLONE"},      {"$key", "FINGERPRINT"}};
  // Replaces one name after another in the whole line, going on behind each replacement:
  // "a_${V}.dsc" becomes "a_VERSION-1.dsc". No replacement holds a dollar sign, so one that is
  // left at the end is a name the list does not know.
  std::string out = line;
  for (const auto &[from, to] : names)
    for (size_t at = out.find(from); at != std::string::npos; at = out.find(from, at)) {
      out.replace(at, std::strlen(from), to);
      at += std::strlen(to);
    }
  if (out.find('$') != std::string::npos)
    problems.push_back("a plant's line names what the table cannot: " + line);
  return out;
}

// What docs/release.md says of an artefact, the check that holds it, and
// the plant (of dev/plants/release.bats, or of dev/plants/full/, which
// builds packages) that makes the check fail; a claim is written once, on
// the first of its plants.
struct Claim {
  // This and the next two fields go into the table as Markdown, unescaped, so they may hold code
  // spans but no bar.
  const char *artefact;
  const char *claim;
  const char *check;
  // Each entry must equal a plant's name in the bats files letter for letter, since claims_table()
  // finds plants by comparing names. A renamed test has to be renamed here as well.
  std::vector<const char *> plants;
};

// The order of this list is the order of the rows in docs/release.md. Claims about one artefact
// are separate entries, and the artefact is written again for each.
const std::vector<Claim> &claims() {
  static const std::vector<Claim> list = {
      {"the orig tarball",
       "it holds the last commit's files but `debian/`, under `lua-hosts-VERSION/`",
       "release-test source",
       {"an orig tarball with debian/", "an orig tarball without a file of the commit",
        "an orig tarball of a file that the tree has changed", "an orig tarball of another folder",
        "an orig tarball that tar cannot unpack"}},
      {"the source package",
       "lintian finds no error and no warning in it",
       "release",
       {"lintian crashes on the source package", "lintian finds an error in the source package"}},
      {"the source package",
       "it is made of the last commit: where files differ from it, the release stops and names "
       "them",
       "release",
       {"a release of a tree with uncommitted changes"}},
      {"the source package",
       "unpacked and built by `dpkg-buildpackage` on the machine, it makes the release's .deb and "
       "-dbgsym of that machine, byte for byte",
       "release-test source",
       {"a .deb that its source package does not rebuild"}},
      {"each .deb",
       "its build runs the suite, and fails where the suite or the build fails",
       "sbuild, in the release",
       {"a unit test that fails", "a build that fails"}},
      {"each .deb",
       "autopkgtest runs every test of `debian/tests` that is meant to run, and each reads PASS",
       "sbuild's autopkgtest, and the release's reading of its summary",
       {"an autopkgtest that fails", "an autopkgtest that skips",
        "a source package without its tests",
        "no handler registered for a foreign architecture's programs"}},
      {"each .deb",
       "piuparts installs, removes and purges it, and nothing is left behind",
       "sbuild's piuparts",
       {"a package that leaves a file behind"}},
      {"each .deb",
       "every compile and link line of its build is hardened",
       "blhc, in the release",
       {"a build without immediate binding"}},
      {"each .deb",
       "each program reads yes for PIE, stack protector, fortify, RELRO and immediate binding; the "
       "stack protector is the last option of every unit of its -dbgsym's debugging information",
       "release-test hardening",
       {"lazy binding", "hardening-check cannot read the program",
        "-fno-stack-protector after -fstack-protector-strong", "a program with no DWARF",
        "readelf cannot read the debugging information", "nm fails",
        "-fno-stack-protector on i386 and ppc64el, in the release's packages"}},
      {"each .deb",
       "its programs are linked against the distribution's shared Lua, `liblua5.1.so.0`, and its "
       "`Depends` names `liblua5.1-0`",
       "release-test hardening",
       {"a program that does not need the shared Lua", "a Depends without the shared Lua's package",
        "readelf that cannot read the program"}},
      {"each .deb",
       "it holds the man pages, the README, the examples and `debian/copyright`",
       "release-test hardening",
       {"a .deb without a man page", "a .deb of another README", "a .deb whose example differs",
        "a .deb without its copyright file"}},
      {"each .changes",
       "lintian finds no error and no warning in it",
       "release",
       {"a lintian warning"}},
      {"each zip",
       "it unpacks to one folder of the same name holding exactly its seven files",
       "release-test zips",
       {"a zip cut short", "a zip with a file too many"}},
      {"each .exe",
       "it is of its target's machine, by its PE header",
       "release-test zips",
       {"a program for another machine", "a program with no PE header", "a program cut short"}},
      {"each .exe",
       "it imports only `KERNEL32.dll` and `msvcrt.dll`",
       "release-test zips",
       {"a program that imports another DLL", "objdump that cannot read the program"}},
      {"each .exe",
       "it carries the DLL characteristics of its row's `flags`",
       "release-test zips",
       {"a program without DEP", "a 64-bit program without high-entropy ASLR"}},
      {"each .exe",
       "its version resource gives exactly the release's version, the product, the program's "
       "description and names, and the copyright of `LICENSE`",
       "release-test zips",
       {"a version resource without its product name",
        "a FileVersion string of another version, the release's still in the program",
        "a fixed file version of another major version", "no version resource in the report",
        "llvm-readobj that cannot read the program", "LICENSE without its copyright line"}},
      {"each .exe",
       "run from the zip's folder under Wine, it prints exactly the examples' output, CR LF line "
       "ends and the prompt",
       "release-test zips",
       {"a script that does not give the output"}},
      {"each zip",
       "its scripts are the examples, its `LICENSE.txt` and `README.txt` are `LICENSE` and "
       "`packaging/README-windows.txt` with CR LF line ends, and each line of `NOTICES.txt` ends "
       "in CR LF",
       "release-test zips",
       {"a script that is not the example, with the same output", "a LICENSE.txt with LF line ends",
        "a README.txt of another version", "a NOTICES.txt line without CR LF"}},
      {"each zip's `NOTICES.txt`",
       "each of its three entries lists what the link took from it",
       "release-test zips",
       {"a NOTICES.txt entry that lists nothing"}},
      {"each zip's `NOTICES.txt`",
       "it is made from the programs' link maps, and each member the link took comes from "
       "something a notice covers",
       "release",
       {"no link map", "no map at all", "awk cannot read a map", "a link map that lists nothing",
        "a library that no notice covers", "nothing taken from the MinGW-w64 runtime",
        "no member of the MinGW-w64 runtime's libraries", "no version of mingw-w64-common"}},
      {"`SHA256SUMS`",
       "it lists exactly the source package, the .deb files and the zips, each line well formed, "
       "and each sum holds",
       "release-test",
       {"a SHA256SUMS line that is not well formed", "a SHA256SUMS that lists a build record",
        "a SHA256SUMS without a zip"}},
      {"`dist/`",
       "it holds no file that `SHA256SUMS` does not list but `SHA256SUMS`, its signature, and the "
       "`.buildinfo` and `.changes` of each release architecture",
       "release-test",
       {"a file in dist/ that SHA256SUMS does not list",
        "a hidden file in dist/ that SHA256SUMS does not list",
        "a build record of no release architecture"}},
      {"`SHA256SUMS.asc`",
       "with `RELEASE_SIGNING_KEY` given, it is there and verifies `SHA256SUMS` by that key alone",
       "release-test",
       {"a signature of another file", "a signature by another key",
        "no signature, though a key is given"}},
      {"the release",
       "made again under reprotest's variations, it is the same bytes as `dist/`",
       "reproduce",
       {"reproduce of a dist/ that is not its SHA256SUMS", "reproduce with no release",
        "reprotest fails with no report", "reprotest passes with no varied build",
        "a release that is not what the tree makes"}},
  };
  return list;
}

// The claims table: a row for each plant, with the lines its check fails
// with, each from the plants' files; a claim whose plant is not there goes
// into problems.
std::string claims_table(const std::string &tree, std::vector<std::string> &problems) {
  // The plants of all three files are collected first, so a claim may name plants from different
  // files. Where two share a name, the one read earlier is found.
  std::vector<Plant> plants;
  for (const char *file : {"dev/plants/release.bats", "dev/plants/full/release.bats",
                           "dev/plants/full/packages.bats"}) {
    // A file that cannot be read and one that is empty look alike here, and both are a problem:
    // every plant expected from it would be missing.
    std::string text = read_file(tree + "/" + file);
    if (text.empty()) problems.push_back(std::string("cannot read ") + file);
    for (Plant &p : plants_of(file, text, problems)) plants.push_back(std::move(p));
  }
  std::string t =
      "| artefact | what this page says of it | check | plant | fails with "
      "|\n|---|---|---|---|---|\n";
  for (const Claim &c : claims()) {
    // Cleared only once a row has been written. If a claim's first plant is missing, the next one
    // found carries the artefact, the claim and the check, so they do not drop out of the table.
    bool first = true;
    for (const char *name : c.plants) {
      auto p = std::find_if(plants.begin(), plants.end(),
                            [name](const Plant &q) { return q.name == name; });
      if (p == plants.end()) {
        problems.push_back(std::string("no plant \"") + name + "\" in dev/plants");
        continue;
      }
      // Several lines are joined by ", then ", as the order in which the plant lists them. Each
      // passes through plant_line(), which notes in problems a variable it cannot name.
      std::string lines;
      for (const std::string &line : p->lines)
        lines += (lines.empty() ? "" : ", then ") + code(plant_line(line, problems));
      t += "| " + std::string(first ? c.artefact : "") + " | " + (first ? c.claim : "") + " | " +
           (first ? c.check : "") + " | " + (p->full ? "**full:** " : "") +
           plant_line(p->name, problems) + " | " + lines + " |\n";
      first = false;
    }
  }
  return t;
}

// Builds all the regions anew on each call, whatever file the caller is after, and reads the
// plants' files each time. The callers pick out the entries of their file.
std::vector<Region> regions(const std::string &tree) {
  const ScriptCase mean_example = case_named(meanhost_cases(), "PrintsResults");
  // The table is made before the list below, because the list copies claims_problems and the copy
  // must already hold what claims_table() found.
  std::vector<std::string> claims_problems;
  std::string claims = claims_table(tree, claims_problems);
  return {
      {"docs/release.md", "claims", claims, claims_problems},
      {"docs/conversion.md", "add-returns", returns_table(), {}},
      {"docs/cases.md", "sumhost-bad-input", bad_input_table("add.lua", sumhost_cases()), {}},
      {"docs/cases.md", "meanhost-bad-input", bad_input_table("avg.lua", meanhost_cases()), {}},
      {"man/sumhost.1",
       "example",
       "$ cp @HOST_DOCDIR@/examples/add.lua .\n$ sumhost </dev/null\n" +
           shown_run(case_named(sumhost_cases(), "ShippedExample")),
       {}},
      {"man/meanhost.1",
       "example",
       "$ echo \\(aq" + roff(mean_example.script) + "\\(aq > avg.lua\n$ meanhost </dev/null\n" +
           shown_run(mean_example),
       {}},
      {"docs/platforms.md", "nan", nan_sentence(), {}},
      {"docs/platforms.md", "qemu-rows", qemu_rows(), {}},
  };
}

// unpack's two limits, as the README and docs/library.md state them.
const char kUnpackLimits[] =
    "`unpack\\(t\\)`\\s+of\\s+a\\s+table\\s+alone\\s+pushes\\s+at\\s+most\\s+(\\d+),\\s+and\\s+"
    "`unpack\\(t,\\s+i,\\s+j\\)`\\s+at\\s+most\\s+(\\d+)";

// A number as running text writes it: digits, with a sign, a decimal point,
// a thousands comma, or a fraction or power between them (25.5, 12,000,
// 1/2048, 2^51, −2^31).
const char kNumber[] = "((?:-|\xe2\x88\x92)?[0-9]+(?:[.,/^][0-9]+)*)";

// A phrase of the text, its numbers written {#}: each match of the phrase,
// its words apart by any white space, has its numbers equal to made.
Values phrase(const char *file, const std::string &text, std::vector<std::string> made) {
  // Turns "add {#} and {#}." into add\s+ number \s+and\s+ number \. so that the phrase is still
  // found when the page's lines are wrapped elsewhere. made needs one entry for each {#}, in the
  // order of the text.
  std::string pattern;
  size_t at = 0;
  for (;;) {
    size_t hole = text.find("{#}", at);
    // Without another {#} the count is npos, which takes the rest of the text.
    std::string words = text.substr(at, hole == std::string::npos ? hole : hole - at);
    // A run of spaces and line ends is remembered and written as a single \s+ before the next
    // character or at the end of the piece. A space next to a {#} thus stays required, while its
    // width does not matter.
    bool space = false;
    for (char c : words) {
      if (c == ' ' || c == '\n') {
        space = true;
        continue;
      }
      if (space) pattern += "\\s+";
      space = false;
      // Goes byte by byte; the bytes of a character such as − or … follow one another unescaped
      // and still match it.
      pattern += regex_escaped(std::string(1, c));
    }
    if (space) pattern += "\\s+";
    if (hole == std::string::npos) break;
    pattern += kNumber;
    // The length of "{#}".
    at = hole + 3;
  }
  return {file, pattern, std::move(made)};
}

// For the constants that fit an int. Values at or beyond 2^31 go through std::to_string on a wider
// type instead.
std::string str(int n) { return std::to_string(n); }

// The first group of pattern's first match in text, or "" where none.
std::string first_match(const std::string &text, const std::string &pattern) {
  // A source that no longer matches gives an empty string, not an error here. As an entry of made
  // it would empty the number on the page, so the remade page differs from the one in the tree and
  // the change is seen.
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m.str(1) : std::string();
}

// The numbers in a text, in order: each run of digits.
std::vector<std::string> numbers_in(const std::string &text) {
  // Signs and points are not part of a run: "-25.5" gives "25" and "5". The callers use it where
  // the text holds whole numbers, or take the pieces by position.
  std::vector<std::string> found;
  static const std::regex number("[0-9]+");
  for (std::sregex_iterator m(text.begin(), text.end(), number), last; m != last; ++m)
    found.push_back(m->str());
  return found;
}

// A Lua call as the docs show it, with its numbers made from lua, the
// text of a row's script: its quotes may be a man page's \(dq, its spaces
// any white space.
Values call_shown(const char *file, const std::string &lua, const std::string &after,
                  std::vector<std::string> more) {
  // The numbers of lua become groups whose wanted text is the number itself, and the rest must
  // match literally. From average(10, 20) comes average\( number ,\s* number \) with made "10" and
  // "20", so a page with other numbers is still found and gets the script's.
  std::string pattern;
  std::vector<std::string> made;
  // Unlike numbers_in(), this keeps a sign and a fraction together with the digits, so that 2.5
  // fills one group and not two.
  static const std::regex number("-?[0-9]+(?:\\.[0-9]+)?");
  size_t done = 0;
  auto words = [&pattern](const std::string &text) {
    for (char c : text) {
      if (c == '\'' || c == '"')
        pattern += "(?:'|\"|\\\\\\(dq)";
      else if (c == ' ') {
        // Spaces that follow one another give one \s*, not several in a row, which would match the
        // same text in many ways and make the search slow. A space may also be missing on the
        // page.
        if (pattern.size() < 3 || pattern.compare(pattern.size() - 3, 3, "\\s*") != 0)
          pattern += "\\s*";
      } else
        pattern += regex_escaped(std::string(1, c));
    }
  };
  // done marks how far lua has been turned into the pattern: the text before a number is added
  // literally, then the number's group. What follows the last number is added after the loop.
  for (std::sregex_iterator m(lua.begin(), lua.end(), number), last; m != last; ++m) {
    words(lua.substr(done, static_cast<size_t>(m->position()) - done));
    pattern += kNumber;
    made.push_back(m->str());
    done = static_cast<size_t>(m->position() + m->length());
  }
  words(lua.substr(done));
  // after is an ordinary phrase behind the call. Its values come after the call's in made, just as
  // its groups come after the call's in the pattern.
  Values rest = phrase(file, after, std::move(more));
  made.insert(made.end(), rest.made.begin(), rest.made.end());
  return {file, pattern + rest.pattern, made};
}

// Byte i of the prompt's last two (0xA1 0x4B), as the docs write it.
std::string prompt_byte(size_t i) {
  // sizeof kPrompt counts the terminating NUL, so sizeof - 3 + i is the byte before the last for i
  // = 0 and the last one for i = 1. The cast keeps a byte above 0x7F from being printed as a
  // negative int widened to eight digits.
  char hexed[8];
  std::snprintf(hexed, sizeof hexed, "0x%02X",
                static_cast<unsigned char>(kPrompt[sizeof kPrompt - 3 + i]));
  return hexed;
}

// The script's call of a meanhost row, and the two numbers it prints.
std::string mean_call(const char *row) {
  // Ends at the first closing parenthesis, so the row's call may not hold another call or a
  // parenthesis in a string.
  std::string script = case_named(meanhost_cases(), row).script;
  size_t from = script.find("average(");
  size_t to = script.find(')', from);
  return script.substr(from, to + 1 - from);
}
// The row's output is the average, a tab and the sum, as print parts its arguments. Element 0 is
// the average and element 1 the sum.
std::vector<std::string> mean_results(const char *row) {
  std::string out = without_line_end(case_named(meanhost_cases(), row).out);
  size_t tab = out.find('\t');
  return {out.substr(0, tab), out.substr(tab + 1)};
}

// The numbers of the man pages, the Windows README and the programs'
// comments.
std::vector<Values> page_values() {
  // The expected texts come from the rows of the two hosts' tables wherever a row shows the value.
  // The tests that run those rows then vouch for the numbers on the pages as well.
  const char *sum = "man/sumhost.1", *mean = "man/meanhost.1",
             *win = "packaging/README-windows.txt";
  const std::vector<std::string> args =
      numbers_in(case_named(sumhost_cases(), "ArgumentsAreNumbers").out);
  const std::string sum_line = without_line_end(case_named(sumhost_cases(), "Sum").out);
  const std::string total = sum_line.substr(sum_line.rfind(' ') + 1);
  // Returns a copy of the whole row, not just its sum. A name that the table no longer has throws,
  // so renaming a row shows at once and does not leave an empty number.
  auto row_sum = [](const char *name) {
    for (const Return &r : add_returns())
      if (std::string(name) == r.name) return r;
    throw std::out_of_range(name);
  };
  const Return half = row_sum("HalfRoundsToEven"), below = row_sum("HalfRoundsToEvenBelow"),
               band = row_sum("WithinA4096thOfHalfCountsAsHalf"), nil = row_sum("Nil");
  const std::string letters = row_sum("NonNumericString").lua;  // "12abc", quoted
  // The digits after the x: the first run of the call is the 0 before it, the second the
  // hexadecimal digits. at() throws if the row's call loses its second number.
  const std::string hex = numbers_in(mean_call("StringsAsTheLibraryReadsThem")).at(1);
  const std::string ok = str(case_named(sumhost_cases(), "Sum").status);
  const std::string panic = str(case_named(sumhost_cases(), "ScriptMissing").status);
  const std::string lost = str(EXIT_FAILURE);  // what the hosts return when output is lost
  const ScriptCase exit = case_named(sumhost_cases(), "ExitStatusModulo256");
  // Searches from os.exit( on, so a number earlier in the script is not mistaken for the status.
  const int exit_n = std::stoi(numbers_in(exit.script.substr(exit.script.find("os.exit(")))[0]);
  // The argument less the status the system reports is the modulus when the argument wraps once:
  // 259 ending as 3 would give 256.
  const std::string modulo = str(exit_n - exit.status);
  const std::string bytes[2] = {prompt_byte(0), prompt_byte(1)};
  const std::vector<std::string> mixed = mean_results("MixedArguments");
  const std::vector<std::string> nan = mean_results("NoArgumentsPrintNaN");
  // The sum less the two numbers of the call is what the remaining argument added to it. This gets
  // the value from the row's output and does not assume that it is zero.
  const std::string counts_as =
      str(std::stoi(mixed.at(1)) - std::stoi(numbers_in(mean_call("MixedArguments"))[0]) -
          std::stoi(numbers_in(mean_call("MixedArguments"))[1]));
  // Each phrase holds enough words around its numbers to be found on its page and nowhere else in
  // it, since all matches of a phrase are rewritten with the same values. Editing the words on the
  // page means editing them here too.
  std::vector<Values> v = {
      phrase(sum, "function returns for {#} and {#}\n", {args.at(0), args.at(1)}),
      phrase(sum, "defines with the numbers {#} and {#}.", {args.at(0), args.at(1)}),
      phrase(sum, ".B The sum is {#}\n", {total}),
      phrase(win, "defines with the numbers {#} and {#}, and", {args.at(0), args.at(1)}),
      phrase(win, "built into them: Lua {#}, and", {std::string(LUA_VERSION).substr(4)}),
      call_shown(win, mean_call("ThreeArguments"), " returns the average", {}),
      phrase(sum, "hexadecimal integer such as {#}x{#};", {"0", hex}),
      phrase(mean, "hexadecimal integer such as {#}x{#};", {"0", hex}),
      phrase(sum, "a function) gives {#}.", {nil.sum}),
      phrase(sum, "rounded to the nearest multiple of {#}, then", {"1/" + str(kSteps)}),
      phrase(sum, "in both steps, so {#} gives {#}, {#} gives {#} and {#} gives {#}.",
             {half.lua, half.sum, below.lua, below.sum, band.lua, band.sum}),
      phrase(sum, "reduced modulo {#} into the range",
             {"2^" + str(std::numeric_limits<int>::digits + 1)}),
      phrase(sum, "NaN and infinities give {#}.", {row_sum("NaN").sum}),
      phrase(sum, "grows a frame to {#} values", {str(kCheckstackLimit)}),
      phrase(sum, "up to {#} leave room", {str(kMostChunkResults)}),
      phrase(sum, "the program exits with status {#}, without", {panic}),
      phrase(sum, "standard error and the exit status is {#}, unless", {lost}),
      phrase(mean, "standard error and the exit status is {#}, unless", {lost}),
      phrase(sum, "line alone, status {#}).", {panic}),
      phrase(sum, "defined, the run goes on and ends with status {#}.",
             {str(case_named(sumhost_cases(), "MemoryInScript").status)}),
      phrase(sum, ".SH EXIT STATUS\n.TP\n.B {#}\na normal run.\n.TP\n.B {#}\n", {ok, panic}),
      phrase(mean, ".SH EXIT STATUS\n.TP\n.B {#}\na normal run", {ok}),
      phrase(mean, "the script raised.\n.TP\n.B {#}\n", {lost}),
      phrase(sum, "modulo {#}), with no prompt", {modulo}),
      phrase(mean, "modulo {#}.\n.SH", {modulo}),
      phrase(mean, ".BR {#}abc )\ncounts as {#}.", {numbers_in(letters).at(0), counts_as}),
      call_shown(mean, mean_call("MixedArguments"), "\nreturns {#} and {#}, and",
                 {mixed.at(0), mixed.at(1)}),
      call_shown(mean, mean_call("InsideACoroutine"), "\nreturns {#} and {#}.",
                 mean_results("InsideACoroutine")),
      phrase(mean, "no arguments it returns NaN and {#}.", {nan.at(1)}),
      phrase(mean, "shows the prompt and exits with status {#}.",
             {str(case_named(meanhost_cases(), "SyntaxError").status)}),
  };
  // digits leaves out the sign bit, so one is added: 32 for an int of 32 bits.
  const int int_bits = std::numeric_limits<int>::digits + 1;
  // The programs' comments.
  v.push_back(phrase("sumhost/sum.cpp", "/* exact, in ({#}, {#}) */",
                     {"-2^" + str(int_bits), "2^" + str(int_bits)}));
  v.push_back(phrase("sumhost/sum.cpp", "lua_tonumber converts; else {#} */", {nil.sum}));
  v.push_back(phrase("sumhost/sum.h", "the nearest multiple of {#}, then", {"1/" + str(kSteps)}));
  v.push_back(phrase("sumhost/sum.h", "modulo {#} into int's range; NaN and infinities give {#}.",
                     {"2^" + str(int_bits), row_sum("NaN").sum}));
  v.push_back(phrase("meanhost/mean.cpp", "the average is {#}: IEEE", {row_sum("NaN").lua}));
  v.push_back(phrase("meanhost/mean.h", "anything else counts as {#}, and still", {counts_as}));
  for (const char *page : {sum, mean})
    v.push_back(
        {page, "the\\s+two\\s+bytes\\s+(0x[0-9A-F]{2})\\s+(0x[0-9A-F]{2})", {bytes[0], bytes[1]}});
  // This page gives the bytes as bare hexadecimal digits, so the leading 0x is cut off.
  v.push_back({win,
               "the\\s+two\\s+bytes\\s+([0-9A-F]{2})\\s+([0-9A-F]{2}),",
               {bytes[0].substr(2), bytes[1].substr(2)}});
  return v;
}

// The vectors' count: tests/conversion_vectors.txt's lines, less its
// comments, with a comma between thousands.
std::string vectors_count(const std::string &tree) {
  // Empty lines and lines that start with # are not counted. A file that cannot be read counts as
  // having no vectors.
  std::string text = read_file(tree + "/tests/conversion_vectors.txt");
  int n = 0;
  for (const std::string &line : lines_of(text))
    if (!line.empty() && line[0] != '#') ++n;
  std::string digits = str(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three: 12000 gets
    // it at i = 2, before 000. The test on i keeps one from standing in front of 123.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// n in millions, as "1.2".
std::string millions(int n) {
  // %g drops trailing zeros and a bare point, so 1200000 gives "1.2" and 3000000 gives "3".
  char shown[32];
  std::snprintf(shown, sizeof shown, "%g", n / 1e6);
  return shown;
}

// The numbers of docs/conversion.md.
std::vector<Values> conversion_values(const std::string &tree) {
  const char *f = "docs/conversion.md";
  const int int_bits = std::numeric_limits<int>::digits + 1;
  // The significand of a double, 53 bits with the hidden one. The powers on the page that hang on
  // it, such as 2^52, are written from it as bits - 1.
  const int bits = std::numeric_limits<double>::digits;
  auto row = [](const char *name) {
    for (const Return &r : add_returns())
      if (std::string(name) == r.name) return r;
    throw std::out_of_range(name);
  };
  // The runs of digits in the call's string arguments, in order: 0 and the digits after x from the
  // first, then the digits before and after the backslash of the second. Changing the row's
  // arguments shifts these positions.
  const std::vector<std::string> hex = numbers_in(mean_call("StringsAsTheLibraryReadsThem"));
  const std::string two = "2^", steps = "1/" + str(kSteps), band = "1/" + str(kHalfBand);
  return {
      phrase(f, "with `strtoul` in base {#}", {str(16)}),
      phrase(f, "(`\"{#}\\{#}abc\"` reads as {#})", {hex.at(2), hex.at(3), hex.at(2)}),
      phrase(f, "hexadecimal integer (`\"{#}x{#}\"`)", {hex.at(0), hex.at(1)}),
      phrase(f, "a string like `\"{#}abc\"`) gives {#};",
             {numbers_in(row("NonNumericString").lua).at(0), row("NonNumericString").sum}),
      phrase(f, "the nearest multiple of {#}, halves", {steps}),
      phrase(f, "reduced modulo {#} into `int`'s range", {two + str(int_bits)}),
      phrase(f, "NaN and infinities give {#}.", {row("NaN").sum}),
      phrase(f, "For every value below {#} in magnitude", {two + str(kLibraryBits)}),
      phrase(f, "the library adds {#} × {#} to the number", {"1.5", two + str(bits - 1)}),
      phrase(f, "Above {#} in magnitude, the 32-bit library's trick", {two + str(kLibraryBits)}),
      phrase(f, "the integer's low {#} bits. From {#} on, the program's exact reduction modulo {#}",
             {str(int_bits), two + str(kLibraryBits), two + str(int_bits)}),
      phrase(f, "though at {#} itself the two agree", {two + str(kLibraryBits)}),
      phrase(f, "within {#} of a half, near odd multiples of {#}, near multiples of {#},",
             {band, band, two + str(int_bits)}),
      phrase(f, "`tests/conversion_vectors.txt`: {#} such inputs", {vectors_count(tree)}),
      phrase(f, "and numbers drawn evenly from [−{#}, {#});",
             {two + str(kLibraryBits), two + str(kLibraryBits)}),
      phrase(f, "`lua_tointeger` on {#} million doubles", {millions(kHardDoublesCompared)}),
  };
}

// The platforms whose row is, as a list: "a, b and c".
template <typename Is>
std::string platforms_where(Is is) {
  // Is takes a row and says whether to list it. The order is that of the table, and two names are
  // joined by " and " with no comma. If no row fits, the list is empty, and so is the group on the
  // page.
  std::vector<std::string> names;
  for (const PlatformRow &row : platform_rows())
    if (is(row)) names.push_back(platform_name(row));
  std::string list;
  for (size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

// The platforms where debug.getinfo's crash is SIGBUS, as a list.
std::string bus_platforms() {
  return platforms_where([](const PlatformRow &row) { return row.getinfo_signal == "BUS"; });
}

// The numbers of docs/cases.md and docs/development.md.
std::vector<Values> cases_values(const std::string &tree) {
  const char *f = "docs/cases.md";
  // This status is in the source of a test and in no table, so it is read from there: the first
  // os.exit( ) with a plain number.
  const std::string exit0 =
      first_match(read_file(tree + "/tests/lost_output_test.cpp"), "os\\.exit\\(([0-9]+)\\)");
  const int int_bits = std::numeric_limits<int>::digits + 1;
  // The greatest int, 2147483647 for 32 bits, in the form that a row's two_to_31 has. The shift is
  // done in long long because 1 << 31 does not fit an int.
  const std::string saturated = std::to_string((1LL << (int_bits - 1)) - 1);
  const std::string panic = str(case_named(sumhost_cases(), "ScriptMissing").status);
  const std::string ok = str(EXIT_SUCCESS), lost = str(EXIT_FAILURE);
  const ScriptCase exit = case_named(sumhost_cases(), "ExitStatusModulo256");
  const int exit_n = std::stoi(numbers_in(exit.script.substr(exit.script.find("os.exit(")))[0]);
  // Where a phrase gives the same status for both hosts or on both sides of a table, the value is
  // repeated in made: each {#} is a group of its own and is filled separately.
  return {
      phrase(f, "the process exits with status {#}, without the sum line", {panic}),
      phrase(f, "`pcall` caught at about {#} (\"stack overflow\")",
             {str(kCallRecordsAfterAnOverflow)}),
      phrase(f, "n modulo {#}: `os.exit({#})` gives {#}):",
             {str(exit_n - exit.status), str(exit_n), str(exit.status)}),
      phrase(f, "the prompt returns at once | {#} | the same | {#} |",
             {str(case_named(sumhost_cases(), "InputClosed").status),
              str(case_named(meanhost_cases(), "InputClosed").status)}),
      phrase(f, "on stderr | {#} | `meanhost: …` likewise | {#} |", {lost, lost}),
      phrase(f,
             "the interpreter exists | the prompt and status {#}, or one line on stderr and "
             "status {#} | {#} or {#} | the same | {#} or {#} |",
             {ok, lost, ok, lost, ok, lost}),
      phrase(f,
             "the prompt and status {#}, or one line on stderr and status {#}; never status {#} "
             "after a failed write to standard output | {#} or {#} | the same | {#} or {#} |",
             {ok, lost, ok, ok, lost, ok, lost}),
      phrase(f, "error, status {#} comes with no line.", {lost}),
      phrase(f, "then calling `os.exit({#})` | nothing | {#} | the same | {#} |",
             {exit0, exit0, exit0}),
      phrase(f, "the `PANIC:` line alone | {#} |", {panic}),
      phrase(f, "reads {#} as the `int` −{#}, as it does",
             {"2^" + str(int_bits - 1), "2^" + str(int_bits - 1)}),
      {f,
       "wherever\\s+`lua_Integer`\\s+is\\s+no\\s+wider\\s+than\\s+`int`\\s+and\\s+the\\s+"
       "conversion\\s+is\\s+a\\s+cast\\s+\\(([^)]*)\\)",
       {platforms_where(
           [&saturated](const PlatformRow &row) { return row.two_to_31 == saturated; })}},
      {f, "`SIGBUS`\\s+on\\s+([^)]*)\\)", {bus_platforms()}},
      phrase(f, "like source. Lua {#} refuses", {std::string(LUA_VERSION).substr(4)}),
      phrase("docs/development.md", "which turns lost output into status {#} |", {lost}),
  };
}

// n rounded to the nearest hundred, with a comma between thousands.
std::string about(long n) {
  // For counts that are not negative. Adding 50 before the integer division rounds to the nearest
  // hundred, a half upwards: 1250 gives 1,300 and 12345 gives 12,300.
  std::string digits = std::to_string((n + 50) / 100 * 100), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The numbers of docs/performance.md, from bench/results.md; of
// docs/platforms.md, docs/sweeps.md and docs/environments.md, from the
// rows, the library's headers and tests/CMakeLists.txt.
std::vector<Values> other_values(const std::string &tree) {
  const char *perf = "docs/performance.md", *plat = "docs/platforms.md";
  const std::string results = read_file(tree + "/bench/results.md");
  const std::string tests = read_file(tree + "/tests/CMakeLists.txt");
  // row is spliced into the pattern unescaped, so it may hold no character that is special there.
  // A row missing from the results gives an empty match, on which std::stol throws.
  auto count = [&results](const std::string &row) {
    return std::stol(first_match(results, "\\| " + row + " \\| ([0-9]+) \\|"));
  };
  // A ratio to the floor, which the page states as a percentage above it: 1.15 becomes 15.
  // Rounding is needed there, because 1.15 - 1 falls just short of 0.15 in binary and cutting it
  // off would give 14.
  const std::string budget = first_match(results, "start-up / its floor ≤ ([0-9.]+) \\|");
  const std::string call = first_match(results, "One call of (average\\([^)]*\\))");
  const std::string ok = str(EXIT_SUCCESS), lost = str(EXIT_FAILURE);
  // Element 0 is the timeout set before else(), element 1 the one set after it. The page names the
  // native one first, so it takes them in the opposite order.
  const std::vector<std::string> timeouts = {
      first_match(tests, "set\\(test_timeout ([0-9]+)\\)\\s+else"),
      first_match(tests, "else\\(\\)\\s+set\\(test_timeout ([0-9]+)\\)")};
  auto row = [](const char *name) {
    for (const Return &r : add_returns())
      if (std::string(name) == r.name) return r;
    throw std::out_of_range(name);
  };
  // The instruction counts are differences: a host's count less that of its floor program leaves
  // what the host itself adds. The version strings lose their first four characters, the word Lua
  // and its space.
  std::vector<Values> v = {
      phrase(perf, "(rounded to {#}, then to an integer, then reduced modulo {#})",
             {"1/" + str(kSteps), "2^" + str(std::numeric_limits<int>::digits + 1)}),
      call_shown(perf, call, "` is the count", {}),
      phrase(perf, "the median of {#} runs'", {first_match(results, "median of ([0-9]+) runs")}),
      phrase(perf, "within {#}% of its floor",
             {budget.empty() ? ""
                             : str(static_cast<int>(std::lround((std::stod(budget) - 1) * 100)))}),
      phrase(perf, "within {#} times that of the C function",
             {first_match(results, "/ floor ≤ ([0-9.]+) \\|")}),
      phrase(perf, "at most {#} times the pure-Lua",
             {first_match(results, "/ pure Lua ≤ ([0-9.]+) \\|")}),
      phrase(perf, "about {#} instructions for `sumhost` and {#} for `meanhost`",
             {about(count("`sumhost`") - count("its floor: `bench_floor_sum`")),
              about(count("`meanhost`") - count("its floor: `bench_floor_mean`"))}),
      phrase(plat, "(`tests/CMakeLists.txt`): {#} s natively, {#} s under",
             {timeouts.at(1), timeouts.at(0)}),
      phrase(plat, "as `%.{#}g`", numbers_in(LUA_NUMBER_FMT)),
      phrase(plat, "on x86 {#} gives a NaN", {row("NaN").lua}),
      phrase(plat, "of Lua {#} ({#} with Debian's patches)",
             {std::string(LUA_VERSION).substr(4), std::string(LUA_RELEASE).substr(4)}),
      phrase(plat, "`Invalid argument` ({#}) where Linux reports `Bad file descriptor` ({#}).",
             {str(EINVAL), str(EBADF)}),
      phrase("docs/sweeps.md",
             "with the prompt and status {#}, or with one line on standard error and status {#} "
             "(a panic's line",
             {ok, lost}),
      phrase("docs/sweeps.md", "never ends with status {#} after a write", {ok}),
      phrase("docs/sweeps.md", "lets a program end with status {#} and no line", {lost}),
      phrase("docs/sweeps.md",
             "with status {#} and the prompt last on standard output, or with status {#} and",
             {ok, lost}),
      phrase("docs/sweeps.md", "and never with status {#} when", {ok}),
  };
  return v;
}

// The example that sumhost runs, as the docs tell it: its name and numbers
// from sum.h's constants.
std::vector<Values> example_values() {
  // Built from the constants alone, with no tree to read and no table of cases, so
  // example_remade() can run where only the page's text is at hand. The sum is computed here and
  // not taken from a run.
  const std::string x = std::to_string(add_x), y = std::to_string(add_y);
  const std::string sum = std::to_string(add_x + add_y), name = add_name;
  // Besides numbers the function's name is a group as well, so changing add_name rewrites the name
  // on the pages. made lists the values in the order in which n and word occur in each pattern.
  const std::string n = "(-?\\d+)", word = "(\\w+)";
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

std::vector<Values> made_values(const std::string &tree);

// The values, made once for each tree.
const std::vector<Values> &values(const std::string &tree) {
  // A single entry is kept. Asking for another tree assigns the vector anew, so a reference from
  // an earlier call then shows the new tree's values; calls from several threads would need a
  // lock.
  static std::string for_tree;
  static std::vector<Values> made;
  // The test for an empty list covers the first call, where for_tree is still empty and would
  // equal an empty tree.
  if (for_tree != tree || made.empty()) {
    // Assigned before for_tree, so that if making the values throws, the old list and its tree's
    // name still belong together and the next call tries again.
    made = made_values(tree);
    for_tree = tree;
  }
  return made;
}

// What the library itself gives, probed on a fresh state: the index of a
// frame's first value, and what lua_checkstack returns when it refuses.
struct Probed {
  int first_index;
  int refused;
};
// Asks the library itself instead of repeating what its manual says, so the page follows the
// library that the tests are linked with.
Probed probed() {
  lua_State *L = luaL_newstate();
  if (L == nullptr) throw std::runtime_error("no memory for a Lua state");
  // With one value pushed on a new state, the top is the index of the first value. The refusal is
  // then provoked by asking for one slot more than the limit.
  lua_pushnil(L);
  Probed p{lua_gettop(L), lua_checkstack(L, kCheckstackLimit + 1)};
  lua_close(L);
  return p;
}

// The platforms whose row gives two_to_31 as value, as a list.
std::string platforms_giving(const std::string &value) {
  // value must be written as the rows write it, in plain decimal with a sign only where negative,
  // since the two are compared as text.
  return platforms_where([&value](const PlatformRow &row) { return row.two_to_31 == value; });
}

// The numbers of the README: the rows', the rules' constants, and the
// programs' own code, which its pictures of the stack show.
std::vector<Values> readme_values(const std::string &tree) {
  const char *f = "README.md";
  const std::string sum_cpp = read_file(tree + "/sumhost/sum.cpp");
  const std::string mean_cpp = read_file(tree + "/meanhost/mean.cpp");
  const std::vector<std::string> args =
      numbers_in(case_named(sumhost_cases(), "ArgumentsAreNumbers").out);
  const std::string sum_line = without_line_end(case_named(sumhost_cases(), "Sum").out);
  const std::string total = sum_line.substr(sum_line.rfind(' ') + 1);
  const std::string call = mean_call("MixedArguments");
  const std::vector<std::string> mixed = mean_results("MixedArguments");
  const std::vector<std::string> call_numbers = numbers_in(call);
  // One more than the commas in the call. A comma inside a string argument would be counted as
  // well, so the row must not have one.
  const std::string n = str(static_cast<int>(std::count(call.begin(), call.end(), ',')) + 1);
  const std::string counts_as =
      str(std::stoi(mixed.at(1)) - std::stoi(call_numbers.at(0)) - std::stoi(call_numbers.at(1)));
  std::string nothing, letters, nan_row;
  for (const Return &r : add_returns()) {
    if (std::string(r.name) == "Nil") nothing = r.sum;
    if (std::string(r.name) == "NonNumericString") letters = r.lua;
    if (std::string(r.name) == "NaN") nan_row = r.lua;
  }
  const std::string bytes[2] = {prompt_byte(0), prompt_byte(1)};
  // The arguments as the stack holds them, one cell each.
  std::string cells = call.substr(8, call.size() - 9);
  // cells is what stands between the parentheses of the call: average( is 8 characters, and the
  // closing one makes the 9. Each ", " turns into the bar that parts two cells in the drawing, and
  // as the bar holds no comma, the search cannot find its own replacement.
  for (size_t at = cells.find(", "); at != std::string::npos; at = cells.find(", ", at))
    cells.replace(at, 2, " │ ");
  // The index at which the C function's loop starts, read from its source, as the drawing shows
  // that code and not a constant of the tests.
  const std::string from = first_match(mean_cpp, "for \\(int i = ([0-9]+);");
  // The pattern asks for the closing brace after the return, so an early return within the
  // function, followed by other code, is not the one that counts.
  const std::string results = first_match(mean_cpp, "return ([0-9]+);\\s*\\}");
  const std::vector<std::string> call_add = {
      first_match(sum_cpp, "lua_call\\(L, ([0-9]+),"),
      first_match(sum_cpp, "lua_call\\(L, [0-9]+, ([0-9]+)\\)")};
  // The picture's lines are matched with their spacing free, so aligning the columns anew needs no
  // change here, but the bars and the dots must stand. Lua's numbers show as "10.0" would, which
  // is why ".0" is added to texts that come from whole numbers.
  return {
      phrase(f, "defines with the numbers {#} and {#}, and prints `The sum is {#}`",
             {args.at(0), args.at(1), total}),
      {f, "two\\s+bytes\\s+`(0x[0-9A-F]{2})\\s+(0x[0-9A-F]{2})`", {bytes[0], bytes[1]}},
      phrase(f,
             "a `double`: Lua {#} has no integer type, so the host's `int` {#} arrives in `add` "
             "as the number {#}.",
             {std::string(LUA_VERSION).substr(4), args.at(0), args.at(0) + ".0"}),
      phrase(f, "`call_add({#}, {#})`, one step", {args.at(0), args.at(1)}),
      phrase(f, " lua_checkstack(L, {#}) …", {str(kCallSlots)}),
      phrase(f, " lua_pushnumber(L, {#}) … │ add │ {#}\n", {args.at(0), args.at(0) + ".0"}),
      phrase(f, " lua_pushnumber(L, {#}) … │ add │ {#} │ {#}\n",
             {args.at(1), args.at(0) + ".0", args.at(1) + ".0"}),
      phrase(f, " lua_call(L, {#}, {#}) … │ {#} function",
             {call_add.at(0), call_add.at(1), total + ".0"}),
      phrase(f, " lua_tonumber(L, {#}) … │ {#} read: {#} → {#} (see below)",
             {first_match(sum_cpp, "lua_tonumber\\(L, (-?[0-9]+)\\)"), total + ".0", total + ".0",
              total}),
      phrase(f, " lua_pop(L, {#}) …", {first_match(sum_cpp, "lua_pop\\(L, ([0-9]+)\\)")}),
      phrase(f, "so its {#} count from its base", {str(kFreeSlots)}),
      phrase(f, "`lua_checkstack(L, {#})` returns", {str(kCallSlots)}),
      phrase(f, "a missing one becomes `nil` (which reads as {#}).", {nothing}),
      call_shown(f, call, "`, the interpreter", {}),
      call_shown(f, "on entry " + cells, "           n = lua_gettop = {#}\n", {n}),
      phrase(f, " lua_tonumber(state, {#}..{#}) reads {#}, {#}, {#} total = {#}\n",
             {from, n, call_numbers.at(0), call_numbers.at(1), counts_as, mixed.at(1) + ".0"}),
      call_shown(f, " lua_pushnumber(state, total / n) " + cells, " │ {#}\n", {mixed.at(0) + ".0"}),
      call_shown(f, " lua_pushnumber(state, total) " + cells, " │ {#} │ {#}\n",
                 {mixed.at(0) + ".0", mixed.at(1) + ".0"}),
      phrase(f, " return {#} the top", {results}),
      phrase(f, "m = {#}, s = {#}\n", {mixed.at(0) + ".0", mixed.at(1) + ".0"}),
      phrase(f, "(`\"{#}abc\"` it does not) counts as {#} (how",
             {numbers_in(letters).at(0), counts_as}),
      phrase(f, "it divides {#} by {#}: the average is NaN", numbers_in(nan_row)),
      phrase(f, "and the sum is {#}, with no error.", {mean_results("NoArgumentsPrintNaN").at(1)}),
      phrase(f, "stack: index {#} is the first value", {str(probed().first_index)}),
      phrase(f, "(index {#} is the first)", {str(probed().first_index)}),
      phrase(f, "`lua_checkstack(L, 3)` returns {#}: in the host's", {str(probed().refused)}),
  };
}

// The numbers of the pages that the example and the exercises add.
std::vector<Values> exercise_values(const std::string &tree) {
  const std::string ok = str(EXIT_SUCCESS), lost = str(EXIT_FAILURE);
  const std::vector<std::string> mixed_numbers = numbers_in(mean_call("MixedArguments"));
  const std::vector<std::string> mixed = mean_results("MixedArguments");
  const std::string counts_as =
      str(std::stoi(mixed.at(1)) - std::stoi(mixed_numbers.at(0)) - std::stoi(mixed_numbers.at(1)));
  const std::string panic = str(case_named(sumhost_cases(), "ScriptMissing").status);
  // The line number in the expected message of a test. The README then quotes the same line that
  // the test requires.
  const std::string own = read_file(tree + "/tests/own_host_test.cpp");
  return {
      phrase("docs/exercises.md", "`attempt to call a nil value`, with status {#} and no prompt",
             {panic}),
      phrase("docs/exercises.md", "accept the prompt with status {#}, or one line and status {#}.",
             {ok, lost}),
      phrase("docs/exercises.md", "a string convertible to one counts as {#}). A NaN", {counts_as}),
      phrase("README.md", "a string convertible to one ('{#}' reads as {#}).",
             {mixed_numbers.at(1), mixed_numbers.at(1)}),
      phrase("sumhost/sum.h", "What main asks of the script: add({#}, {#}), as",
             {str(add_x), str(add_y)}),
      phrase("README.md", "on line {#} of `add.lua` is reported as",
             {first_match(own, "add\\.lua:([0-9]+): bad argument")}),
      phrase("docs/release.md", "(format {#} (quilt))",
             {first_match(read_file(tree + "/debian/source/format"), "([0-9.]+) \\(quilt\\)")}),
      phrase("docs/development.md", "holds at most {#} words",
             {first_match(read_file(tree + "/dev/exercises.sh"), "readme_most_words=([0-9]+)")}),
  };
}

// The numbers of docs/release.md's table of plants, from the plants
// themselves: the bats files of dev/plants and dev/plants/full.
std::vector<Values> plant_values(const std::string &tree) {
  const char *f = "docs/release.md";
  std::string prove;
  for (const char *folder : {"/dev/plants", "/dev/plants/full"}) {
    // Sorted below, because a directory is read in no particular order and first_match() takes the
    // first hit in the joined text. Without that, the numbers could differ from one machine to the
    // next.
    std::vector<std::string> files;
    // With an error code given, a folder that cannot be opened yields no entries and throws
    // nothing. The searches below then find nothing either.
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(tree + folder, failed))
      if (has_end(entry.path().filename().string(), ".bats"))
        files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string &file : files) prove += read_file(file);
  }
  // The project's version, as project() gives it, the count a fake
  // valgrind writes, and the version planted in project().
  const std::string version =
      first_match(read_file(tree + "/CMakeLists.txt"), "project\\([^ ]+ VERSION ([0-9.]+)");
  const std::string zero = first_match(prove, "totals: ([0-9]+)");
  // The slash that ends a sed command follows the version, which sets this planted line apart from
  // others that name project().
  const std::string planted = first_match(prove, "project\\(lua-hosts VERSION ([0-9.]+)/");
  // A sed pattern's number, its dots unescaped.
  auto unescaped = [](std::string s) {
    // In a sed pattern a literal point is written with a backslash, while the page shows the plain
    // number: 1\.5 becomes 1.5.
    s.erase(std::remove(s.begin(), s.end(), '\\'), s.end());
    return s;
  };
  return {
      phrase(f, "a fake `valgrind` that exits {#} |",
             {first_match(prove, "fake valgrind 'exit ([0-9]+)'")}),
      phrase(f, "the pure-Lua budget lowered from {#} to {#}",
             {unescaped(first_match(prove, "sed -i 's/ ([0-9.\\\\]+)")),
              first_match(prove, "\\$/ ([0-9.]+)/' bench")}),
      phrase(f, "the newest entry's version `{#}` | `dev.sh: debian/changelog's version '{#}' is",
             {version, version}),
      phrase(f, "debian/changelog {#}` |", {version}),
      phrase(f, "a fake `valgrind` whose every count is {#} | `bench: no ratio of '{#}' to '{#}'`",
             {zero, zero, zero}),
      phrase(f,
             "`project(lua-hosts VERSION {#} …)` | "
             "`lint: CMakeLists.txt's project() gives version '{#}',",
             {planted, planted}),
      phrase(f, "`man/*.{#}` removed", {first_match(prove, "rm man/\\*\\.([0-9]+)")}),
      phrase(f, "`errno == errno ? errno : {#}` in `host/frame.cpp`",
             {first_match(prove, "errno == errno \\? errno : ([0-9]+);")}),
      // The status that the package's examples test asks of each program.
      phrase(f, "on standard error and status {#};",
             {first_match(read_file(tree + "/debian/tests/examples"),
                          "\\[ \"\\$status\" -ne ([0-9]+) \\]")}),
  };
}

// The numbers of docs/library.md: the rules' constants (stack_rules.h,
// conversion_rule.h), the library's own (luaconf.h, through lua.hpp), the
// rows', and what follows from them.
std::vector<Values> library_values() {
  const char *f = "docs/library.md";
  // The most values that can be held while the slots for one call are still free: with 20 free
  // slots and 3 needed, 17. One more held value is the first case where a call falls short, hence
  // held + 1 below.
  const int held = kFreeSlots - kCallSlots;
  const int bits = std::numeric_limits<double>::digits;  // a double's significand
  const int int_bits = std::numeric_limits<int>::digits + 1;
  const std::string two = "2^", lua_version = std::string(LUA_VERSION).substr(4);  // "Lua 5.1"
  const std::vector<std::string> args =
      numbers_in(case_named(sumhost_cases(), "ArgumentsAreNumbers").out);
  const ScriptCase exit = case_named(sumhost_cases(), "ExitStatusModulo256");
  const std::string exit_n = numbers_in(exit.script.substr(exit.script.find("os.exit(")))[0];
  // Made in long long, since 2^31 is the first value an int of 32 bits cannot hold. The three
  // outcomes the platforms are sorted by are this, its negative, and one less.
  const long long two31 = 1LL << (int_bits - 1);
  auto wide = [](long long n) { return std::to_string(n); };
  // Values that never vary, such as "1.5" or "0", are given as made values too, so that numerals()
  // sees them as written and not as loose numbers. The long decimal is 3 × 2^51, the same as 1.5 ×
  // 2^52, or 6755399441055744.
  return {
      phrase(f, "already pushed: {#} above the arguments", {str(kFreeSlots)}),
      phrase(f, "with {#} values held and the function in the {#}th slot, `lua_call(L, {#}, {#})`",
             {str(held), str(held + 1), "0", str(kCallSlots)}),
      phrase(f, "would fill slots {#} to {#}", {str(held + 1), str(held + kCallSlots)}),
      phrase(f, "the same call returns, with {#} values held and none free",
             {str(held + kCallSlots)}),
      phrase(f, "`lua_checkstack(L, {#})` succeeds after {#} values, after {#} too,",
             {str(kCallSlots), str(held + 1), str(kMostChunkResults)}),
      phrase(f, "after {#} results, three pushes unasked", {str(held + 1)}),
      phrase(f, "can exceed {#} (the rows with {#} and {#} values)",
             {str(kCheckstackLimit),
              case_named(sumhost_cases(), "ChunkLeavesMoreThanCheckstackGrants").shown_as,
              case_named(sumhost_cases(), "ChunkLeavesThousandsMore").shown_as}),
      phrase(f, "- Lua {#} has no integer type: `lua_pushnumber` pushes {#} and {#} as Lua",
             {lua_version, args.at(0), args.at(1)}),
      phrase(f, "exactly {#} and {#} (row", {args.at(0), args.at(1)}),
      phrase(f, "`LUAI_MAXCALLS` ({#}, `luaconf.h`)", {str(LUAI_MAXCALLS)}),
      phrase(f,
             "comes when the {#} records are all in use, at about {#} nested calls, not {#} (row",
             {str(kCallRecords), str(kCallRecords), str(LUAI_MAXCALLS)}),
      phrase(f, "modulo {#}: `os.exit({#})` ends with status {#} (row",
             {str(std::stoi(exit_n) - exit.status), exit_n, str(exit.status)}),
      phrase(f, "`u.l_d = (d) + {#}.{#};", {std::to_string(3 * (int64_t{1} << (bits - 2))), "0"}),
      phrase(f, "two doubles added ({#} × {#})", {"1.5", two + str(bits - 1)}),
      phrase(f, "holds the sum's low {#} bits", {str(int_bits)}),
      phrase(f, "keeps the number to a {#}th", {str(kSteps)}),
      phrase(f, "rounded to a multiple of {#}, then", {"1/" + str(kSteps)}),
      phrase(f, "That holds below {#} in magnitude", {two + str(kLibraryBits)}),
      phrase(f, "the sum stays within [{#}, {#}), the one range where a double's unit is {#}.",
             {two + str(bits - 1), two + str(bits), "1"}),
      phrase(f, "for x > {#} it passes {#}, where doubles step by {#},",
             {two + str(kLibraryBits), two + str(bits), "2"}),
      phrase(f, "and for x < −{#} it falls below {#}, where they step by {#}; at {#} in magnitude",
             {two + str(kLibraryBits), two + str(bits - 1), "1/2", two + str(kLibraryBits)}),
      phrase(f, "the integer's low {#} bits, and at {#} + {#} in magnitude it no longer is",
             {str(int_bits), two + str(kLibraryBits), "1"}),
      phrase(f, "platform below {#} in magnitude", {two + str(kLibraryBits)}),
      phrase(f,
             "(from {#} on a double is already an integer), then reduces the integer modulo {#}, "
             "its own choice, not the library's (the halves just above {#} in",
             {two + str(bits - 1), two + str(int_bits), two + str(kLibraryBits)}),
      phrase(f, "`pcall(unpack, {}, {#})`", {two + str(int_bits - 1)}),
      phrase(f, "), {#} converts exactly", {two + str(int_bits - 1)}),
      phrase(f, "keeps the low {#} bits with gcc: −{#}.", {str(int_bits), two + str(int_bits - 1)}),
      phrase(f, "the conversion is the {#} × {#} sum", {"1.5", two + str(bits - 1)}),
      phrase(f, "which is defined and gives −{#} too.", {two + str(int_bits - 1)}),
      phrase(f, "), {#} does not fit: the cast", {two + str(int_bits - 1)}),
      phrase(f, "it saturates to {#} − {#}.", {two + str(int_bits - 1), "1"}),
      phrase(f, "From −{#} the range is −{#} … {#}, and `n = e - i + {#}`",
             {two + str(int_bits - 1), two + str(int_bits - 1), "0", "1"}),
      phrase(f, "`pcall(unpack, {}, {#} + {#})` crashes", {"-" + two + str(int_bits - 1), "1"}),
      phrase(f, "and its count, {#}, overflows `int`", {two + str(int_bits - 1)}),
      phrase(f, "only where the library reads {#} as −{#} (below)",
             {two + str(int_bits - 1), two + str(int_bits - 1)}),
      {f, "`SIGBUS`\\s+on\\s+([^)]*)\\)", {bus_platforms()}},
      phrase(f, "from its base (index {#})", {str(probed().first_index)}),
      phrase(f, "reason `lua_checkstack` returns {#}: in the host's", {str(probed().refused)}),
      {f, "wider\\s+than\\s+`int`\\s+\\(([^)]*)\\)", {platforms_giving(wide(two31))}},
      {f, "On\\s+32-bit\\s+x86\\s+\\(([^)]*)\\)", {platforms_giving(wide(-two31))}},
      {f,
       "no\\s+wider\\s+than\\s+`int`\\s+and\\s+the\\s+"
       "conversion\\s+is\\s+a\\s+cast\\s+\\(([^)]*)\\)",
       {platforms_giving(wide(two31 - 1))}},
  };
}

std::vector<Values> made_values(const std::string &tree) {
  // The number of results after which the slots for a call are just free; the patterns below pair
  // it with the next number up, after which one slot is lacking.
  const std::string free_after = std::to_string(kFreeSlots - kCallSlots);
  const std::string sum_line = without_line_end(case_named(sumhost_cases(), "Sum").out);
  const ScriptCase three = case_named(meanhost_cases(), "ThreeArguments");
  // print( is 6 characters, and the closing parenthesis makes 7, so the row's script has to be
  // exactly print(...) with nothing before it and no line end after it.
  std::string call = three.script.substr(6, three.script.size() - 7);  // in print(...)
  std::string results = without_line_end(three.out);
  size_t tab = results.find('\t');
  const std::vector<std::string> unpack_limits = {std::to_string(kMostUnpackOfATable),
                                                  std::to_string(kMostUnpackOfARange)};
  // These patterns are written out instead of going through phrase(), with \s+ between all words
  // so that a rewrapped paragraph still matches. A backslash in the text is doubled twice, for C++
  // and for the pattern.
  std::vector<Values> v = {
      {"README.md", "`LUA_MINSTACK` \\((\\d+)\\)", {std::to_string(kFreeSlots)}},
      {"README.md", "`LUAI_MAXCSTACK` \\((\\d+)\\)", {std::to_string(kCheckstackLimit)}},
      {"README.md",
       "returned\\s+(\\d+)\\s+values,\\s+exactly\\s+(\\d+)\\s+are\\s+free,\\s+and\\s+after\\s+"
       "(\\d+)\\s+only\\s+(\\d+)",
       {free_after, std::to_string(kCallSlots), std::to_string(kFreeSlots - kCallSlots + 1),
        std::to_string(kCallSlots - 1)}},
      {"README.md", "up\\s+to\\s+(\\d+)\\s+values", {std::to_string(kMostChunkResults)}},
      {"README.md", "after\\s+exactly\\s+(\\d+),\\s+none", {std::to_string(kFreeSlots)}},
      {"README.md", kUnpackLimits, unpack_limits},
      {"docs/cases.md", "about\\s+(\\d+)\\s+nested\\s+calls", {std::to_string(kCallRecords)}},
      {"docs/library.md", "`LUA_MINSTACK`\\s+\\((\\d+)", {std::to_string(kFreeSlots)}},
      {"docs/library.md", "`LUAI_MAXCSTACK`\\s+\\((\\d+)", {std::to_string(kCheckstackLimit)}},
      {"docs/library.md",
       "returned\\s+(\\d+)\\s+values\\s+(\\d+)\\s+slots\\s+are\\s+free,\\s+after\\s+(\\d+)\\s+"
       "only\\s+"
       "(\\d+),\\s+after\\s+exactly\\s+(\\d+)\\s+none\\s+\\(nothing\\s+is\\s+raised\\),\\s+and\\s+"
       "after\\s+(\\d+)\\s+or\\s+more",
       {free_after, std::to_string(kCallSlots), std::to_string(kFreeSlots - kCallSlots + 1),
        std::to_string(kCallSlots - 1), std::to_string(kFreeSlots),
        std::to_string(kFreeSlots + 1)}},
      {"docs/library.md",
       "after\\s+(\\d+)\\s+too,\\s+after\\s+(\\d+)\\s+it",
       {std::to_string(kMostChunkResults), std::to_string(kMostChunkResults + 1)}},
      {"docs/library.md", kUnpackLimits, unpack_limits},
      {"docs/library.md", "the\\s+(\\d+)\\s+records", {std::to_string(kCallRecords)}},
      phrase("docs/library.md", "on an empty frame: {#} slots from its base", {str(kFreeSlots)}),
      {"docs/library.md",
       "chunk,\\s+under\\s+`pcall`,\\s+(\\d+)\\s+levels",
       {std::to_string(kCallRecords - 3)}},
      {"docs/library.md", "to\\s+a\\s+multiple\\s+of\\s+1/(\\d+)", {std::to_string(kSteps)}},
      {"docs/library.md", "below\\s+2\\^(\\d+)\\s+in\\s+magnitude", {std::to_string(kLibraryBits)}},
      {"man/sumhost.1", "multiple\\s+of\\s+1/(\\d+)", {std::to_string(kSteps)}},
      {"man/sumhost.1", "up\\s+to\\s+(\\d+)\\s+leave", {std::to_string(kMostChunkResults)}},
      {"man/sumhost.1",
       "grows\\s+a\\s+frame\\s+to\\s+(\\d+)\\s+values",
       {std::to_string(kCheckstackLimit)}},
      {"packaging/README-windows.txt", "prints\\s+the\\s+result:\\s+\"([^\"]+)\"", {sum_line}},
      {"packaging/README-windows.txt",
       regex_escaped(call) + "\\s+returns\\s+the\\s+average\\s+and\\s+the\\s+sum\\s+of\\s+its\\s+"
                             "arguments:\\s+(\\S+)\\s+and\\s+([^\\s.]+)\\.",
       {results.substr(0, tab), results.substr(tab + 1)}},
  };
  // The order matters where two entries touch the same text: remade_by() applies them one after
  // the other, each to what the last one left. The lists are temporaries, so their entries can be
  // moved out.
  for (Values &l : library_values()) v.push_back(std::move(l));
  for (Values &p : page_values()) v.push_back(std::move(p));
  for (Values &c : conversion_values(tree)) v.push_back(std::move(c));
  for (Values &c : cases_values(tree)) v.push_back(std::move(c));
  for (Values &o : other_values(tree)) v.push_back(std::move(o));
  for (Values &r : readme_values(tree)) v.push_back(std::move(r));
  for (Values &e : exercise_values(tree)) v.push_back(std::move(e));
  for (Values &p : plant_values(tree)) v.push_back(std::move(p));
  for (Values &e : example_values()) v.push_back(std::move(e));
  // The platforms of cmake/platforms.txt, as the README and
  // docs/platforms.md count and list them.
  const std::vector<std::string> archs = linux_archs(false), others = linux_archs(true);
  // Joined by commas alone, with no "and", because the pages hold these lists in parentheses and
  // the patterns take everything up to the closing one.
  std::string arch_list, other_list;
  for (const std::string &a : archs) arch_list += (arch_list.empty() ? "" : ", ") + a;
  for (const std::string &a : others) other_list += (other_list.empty() ? "" : ", ") + a;
  v.push_back({"docs/install.md",
               "for\\s+each\\s+of\\s+the\\s+(\\w+)\\s+Linux\\s+architectures",
               {count_word(archs.size())}});
  v.push_back({"docs/install.md",
               "\\*\\*Debian\\s+and\\s+its\\s+derivatives\\*\\*\\s+\\(([^)]*)\\)",
               {arch_list}});
  v.push_back({"docs/platforms.md",
               "on\\s+(\\w+)\\s+other\\s+architectures\\s+\\(([^)]*)\\)",
               {count_word(others.size()), other_list}});
  // The man page's examples of the conversion.
  for (const Return &r : add_returns())
    if (r.lua == "25.5" || r.lua == "24.5" || r.lua == "25.4998")
      v.push_back({"man/sumhost.1", regex_escaped(r.lua) + "\\s+gives\\s+(-?\\d+)", {r.sum}});
  return v;
}

// Keeps the markers and replaces what is between them, so running it on its own result changes
// nothing. A region whose markers are missing is reported, and the others of the file are still
// remade.
std::string remade_regions(const std::string &tree, const std::string &file, std::string text,
                           std::vector<std::string> &problems) {
  for (const Region &r : regions(tree)) {
    if (file != r.file) continue;
    // Handed on before the markers are looked for, so the faults found while making the region are
    // reported even if it cannot be placed.
    problems.insert(problems.end(), r.problems.begin(), r.problems.end());
    std::string begin = begin_marker(file, r.name), end = end_marker(file, r.name);
    size_t from = text.find(begin);
    // The end marker is searched for behind the begin marker, so an end marker that stands earlier
    // in the page is ignored and counts as missing.
    size_t to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) {
      problems.push_back(file + ": no region " + r.name + " (" + without_line_end(begin) + ")");
      continue;
    }
    from += begin.size();
    text.replace(from, to - from, r.made);
  }
  return text;
}

// text with the values of list that are file's remade.
std::string remade_by(const std::vector<Values> &list, const std::string &file, std::string text,
                      std::vector<std::string> &problems) {
  // Each entry works on the text as the entries before it left it, and the pattern is searched
  // afresh. An entry that matches nothing is a problem, since its number on the page would
  // otherwise go unchecked.
  for (const Values &v : list) {
    if (file != v.file) continue;
    std::regex pattern(v.pattern);
    // The new text is built beside the old one, because the match iterator points into text and
    // must not see it change. It is assigned only when the iteration is over.
    std::string out;
    size_t done = 0;
    int found = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), last; m != last; ++m) {
      ++found;
      // Copies what lies between the last group and this one, then the made value. This needs the
      // groups in order from left to right and none inside another, or done would run past the
      // next group's start.
      for (size_t g = 1; g < m->size() && g <= v.made.size(); ++g) {
        auto at = static_cast<size_t>(m->position(g));
        out += text.substr(done, at - done) + v.made[g - 1];
        done = at + static_cast<size_t>(m->length(g));
      }
    }
    if (found == 0) problems.push_back(file + ": nothing matches " + v.pattern);
    out += text.substr(done);
    text = out;
  }
  return text;
}

// What of a file is prose: all of a page of the docs, less a man page's
// escapes; of a source of the programs, its comments alone. The rest is
// blanked, so that offsets stay those of the file.
std::string prose(const std::string &file, const std::string &text) {
  // The blanked copy is as long as the file, and the callers depend on that: a position in one is
  // the same position in the other.
  std::string v = text;
  // Line ends stay, so that paragraphs, starts of lines and line numbers are the same in the copy.
  // The range may reach past the end of the text.
  auto blank = [&v](size_t from, size_t to) {
    for (size_t i = from; i < to && i < v.size(); ++i)
      if (v[i] != '\n') v[i] = ' ';
  };
  if (is_man_page(file)) {
    for (size_t i = 0; i < v.size(); ++i) {
      if (text[i] != '\\' || i + 1 == v.size()) continue;
      // The lengths of roff's escapes: \- takes 2 characters, \(aq takes 4, \[name] goes up to its
      // bracket, \fB takes 3 and \f(CW takes 5. Blanking them keeps a letter such as the B from
      // joining a number next to it into one word.
      size_t end = i + 2;
      char c = text[i + 1];
      if (c == '(') end = i + 4;
      if (c == '[') end = text.find(']', i) == std::string::npos ? end : text.find(']', i) + 1;
      if (c == 'f' || c == '*') end = text[i + 2] == '(' ? i + 5 : i + 3;
      blank(i, end);
      // The loop adds one, which lands on the character after the escape.
      i = end - 1;
    }
    return v;
  }
  // A block of C++ that the build takes from a page and compiles is a
  // source too, in the page: its comments alone are prose.
  static const std::string built = "<!-- built and run by ";
  // The block is passed through this same function under the name of a .cpp file, which leaves its
  // comments and blanks its code. The result is as long as the block, so putting it back moves
  // nothing.
  for (size_t at = text.find(built); at != std::string::npos; at = text.find(built, at + 1)) {
    size_t from = text.find("```cpp\n", at),
           to = from == std::string::npos ? from : text.find("\n```", from);
    if (to == std::string::npos) break;
    std::string block = prose("block.cpp", text.substr(from + 7, to - from - 7));
    v.replace(from + 7, block.size(), block);
  }
  bool cpp = has_end(file, ".cpp") || has_end(file, ".h");
  bool cmake =
      has_end(file, "CMakeLists.txt") || has_end(file, ".cmake") || has_end(file, ".rc.in");
  if (!cpp && !cmake) return v;
  // code_from is where the code not yet blanked begins. It is blanked when a comment starts, and
  // set behind the comment when that ends, so the comments, with their marks, are what remains.
  size_t i = 0, code_from = 0;
  while (i < text.size()) {
    char c = text[i];
    if (cpp && (c == '"' || c == '\'')) {
      for (++i; i < text.size() && text[i] != c; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if ((cpp && text.compare(i, 2, "//") == 0) || (cmake && c == '#')) {
      blank(code_from, i);
      i = text.find('\n', i);
      if (i == std::string::npos) i = text.size();
      code_from = i;
    } else if (cpp && text.compare(i, 2, "/*") == 0) {
      blank(code_from, i);
      i = text.find("*/", i);
      i = i == std::string::npos ? text.size() : i + 2;
      code_from = i;
    } else {
      ++i;
    }
  }
  // The code after the last comment, or the whole file when it has none.
  blank(code_from, text.size());
  return v;
}

// The cast matters for bytes of UTF-8 characters: where char is signed they are negative, and
// passing such a value to isalpha is undefined.
bool letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A character of a word: a letter, a digit, or what joins them in a name.
bool word_char(char c) {
  // strchr also finds the terminating NUL of its list, so a NUL character is ruled out before it
  // is asked.
  return letter(c) || digit(c) || (c != '\0' && std::strchr("._:+-/\\$#=", c) != nullptr);
}

// Where the word that holds v[at] begins.
size_t word_start(const std::string &v, size_t at) {
  while (at > 0 && word_char(v[at - 1])) --at;
  return at;
}

// Whether the word v[from, to) is the first of its sentence: nothing before
// it in its paragraph, or an end of sentence, a table's cell, a list's mark
// or a man page's request.
bool first_of_sentence(const std::string &v, size_t from) {
  size_t i = from;
  // Counts the line ends skipped on the way back. One is a wrapped line within the paragraph; a
  // second means a blank line, and so a new paragraph.
  int lines = 0;
  while (i > 0 && (v[i - 1] == ' ' || v[i - 1] == '\n')) lines += v[--i] == '\n';
  if (i == 0 || lines > 1) return true;
  if (std::strchr(".!?:|", v[i - 1]) != nullptr) return true;
  // Takes what stands before the word on its line, without the blanks on either side. A lone list
  // or heading mark, or a request with no arguments as in ".B Lua", means that the word opens its
  // sentence.
  size_t line = v.rfind('\n', i - 1);
  line = line == std::string::npos ? 0 : line + 1;
  while (line < i && v[line] == ' ') ++line;
  std::string before = v.substr(line, i - line);
  return before == "-" || before == "*" || before == "#" || before == ">" ||
         (before[0] == '.' && before.find(' ') == std::string::npos);
}

// The rule that sets a numeral apart: it names, rather than counts, when
// its form says so. It is a name's, or the form, where:
// - a letter, _ or $ comes before it in its word, between them nothing but
//   letters, digits and . _ : + - / \ $ # = (lua5.1, x86-64, ldo.c:71,
//   SHA256SUMS, C++17, $1, manual.html#3.1, --error-exitcode=99);
// - it follows a name, across one space: a word that begins with a capital
//   letter and is not its sentence's first, or a word of letters joined by
//   a hyphen (Lua 5.1, Debian 12, Wine 8.0, util-linux 2.38);
// - a hyphen joins it to the letters that follow, a compound that names a
//   kind (32-bit, 64-bit);
// - it is a date (2026-12-22);
// - it is written with a leading zero before more digits, a code rather
//   than a count (a file's mode in octal, 0600);
// - it numbers a section: after a section sign (§3.1), a man page's
//   (sumhost(1), .BR strtod (3), the section of .TH), or an item of a
//   numbered list or a heading (1. at a line's start, ## 1. in a heading).
// Every other numeral is a quantity, which ./dev.sh docs must write.
const char *named(const std::string &v, size_t at, size_t end) {
  // Returns the reason as a short text for Numeral::held, or null when the number is a quantity.
  // The tests run in order and the first that fits gives the reason. at and end bound one run of
  // digits, while word may start earlier, as for the 38 of 2.38.
  size_t word = word_start(v, at);
  for (size_t i = word; i < at; ++i)
    if (letter(v[i]) || v[i] == '_' || v[i] == '$') return "part of a word";
  if (end + 1 < v.size() && v[end] == '-' && letter(v[end + 1]) && word == at) return "a kind's";
  static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2}");
  // Tries each stretch of ten characters that covers the numeral, from its word's start, so that
  // any of a date's three numbers is recognised. A digit on either side rules the stretch out, as
  // it is then part of a longer number.
  for (size_t from = word; from + 10 <= v.size() && from <= at; ++from)
    if (from + 10 >= end && std::regex_match(v.substr(from, 10), date) &&
        (from + 10 == v.size() || !digit(v[from + 10])) && (from == 0 || !digit(v[from - 1])))
      return "a date";
  // 0600 is a code, but a single 0 is a quantity, and so is the 0 of 0.5, whose run of digits is
  // one long.
  if (word == at && end - at >= 2 && v[at] == '0') return "a code's";
  // The section sign is two bytes in UTF-8. They are not characters of a word, so they stand
  // directly before its start.
  if (word >= 2 && v.compare(word - 2, 2, "\xc2\xa7") == 0) return "a section's";
  // One digit in parentheses, directly after a letter as in sumhost(1), or after a letter or digit
  // and one space as in "strtod (3)".
  if (end - at == 1 && at >= 2 && v[at - 1] == '(' && end < v.size() && v[end] == ')' &&
      (letter(v[at - 2]) ||
       (v[at - 2] == ' ' && at >= 3 && (letter(v[at - 3]) || digit(v[at - 3])))))
    return "a man page's section";
  size_t line = v.rfind('\n', at == 0 ? 0 : at - 1);
  line = at == 0 || line == std::string::npos ? 0 : line + 1;
  std::string before = v.substr(line, at - line);
  // Spaces and, in a heading, the # marks are all that may come before an item's number, and ". "
  // must follow it. A number that ends a sentence elsewhere in a line is therefore not an item's.
  static const std::regex heading(" *(#+ )?");
  if (std::regex_match(before, heading) && end + 1 < v.size() && v[end] == '.' && v[end + 1] == ' ')
    return "an item's number";
  static const std::regex th("\\.TH [^ ]+ ");
  if (std::regex_match(before, th)) return "a man page's section";
  if (word >= 2 && (v[word - 1] == ' ' || v[word - 1] == '\n')) {
    // The word before, across exactly one space or line end. After two spaces or a comma it comes
    // out empty, and a word that ends in a point or colon closes something, so neither can lend
    // its name to the number.
    size_t to = word - 1, from = word_start(v, to);
    std::string w = v.substr(from, to - from);
    if (w.empty() || !(letter(w.back()) || digit(w.back()))) return nullptr;
    // A capital at the start of a sentence says nothing about a name, so "About 20" is a quantity
    // while "with Lua 5.1" names a version. Both the 5 and the 1 reach this line with the same
    // word and get the same answer.
    if (std::isupper(static_cast<unsigned char>(w[0])) != 0 && !first_of_sentence(v, from))
      return "a name's";
    static const std::regex joined("[a-z]+(-[a-z]+)+");
    if (std::regex_match(w, joined)) return "a name's";
  }
  return nullptr;
}

// The paragraphs of a text: its runs of lines between blank ones.
std::vector<std::string> paragraphs(const std::string &text) {
  // Starts with one empty paragraph and opens another only if the last has text, so several blank
  // lines part two paragraphs just once. An empty one left at the end is removed, and a blank text
  // gives none.
  std::vector<std::string> found(1);
  for (const std::string &line : lines_of(text)) {
    bool blank = line.find_first_not_of(" \t") == std::string::npos;
    if (blank && !found.back().empty()) found.emplace_back();
    if (!blank) found.back() += line + "\n";
  }
  if (found.back().empty()) found.pop_back();
  return found;
}

// White space squeezed to one space.
std::string squeezed(const std::string &s) {
  // Space at the beginning is dropped, while at the end one space can remain: " a \n b " gives "a
  // b ". The result holds no line end, which sources() builds on.
  std::string out;
  for (char c : s) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

// Lua's double quotes as single ones.
std::string one_quote(std::string s) {
  std::replace(s.begin(), s.end(), '"', '\'');
  return s;
}

// The sources of the programs, of the tests, of the examples and of the
// exercises' patches, squeezed.
const std::string &sources(const std::string &tree) {
  static std::string for_tree, all;
  // An empty result is not taken as cached, so a tree in which nothing could be read is read again
  // at the next call.
  if (for_tree == tree && !all.empty()) return all;
  for_tree = tree;
  all.clear();
  for (const char *folder :
       {"host", "sumhost", "meanhost", "tests", "examples", "docs/exercises"}) {
    std::error_code failed;
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(tree + "/" + folder, failed)) {
      std::string name = entry.path().string();
      if (has_end(name, ".cpp") || has_end(name, ".h") || has_end(name, ".lua") ||
          has_end(name, ".patch"))
        files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    for (const std::string &f : files) {
      // Each file goes in three times: squeezed, with C escapes undone, and with double quotes
      // made single as well. quoted() looks up spans with single quotes, so a Lua script held in a
      // C++ string is found by the last form. The line ends between them keep a span from matching
      // across two files, since a squeezed span has none.
      std::string text = squeezed(read_file(f)), plain;
      // and as a C string holds it, its quotes and backslashes unescaped
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        plain += text[i];
      }
      all += text;
      all += "\n";
      all += plain;
      all += "\n";
      std::replace(plain.begin(), plain.end(), '"', '\'');  // Lua's two quotes alike
      all += plain + "\n";
    }
  }
  return all;
}

// The code spans and the lines of code blocks of a page of the docs that
// quote the sources verbatim
// (such as `lua_call(L, 2, 1)`): their numerals are the sources', held by
// them. A span must hold a word of three letters at least, so that a bare
// number or expression quotes nothing.
std::vector<std::pair<size_t, size_t>> quoted(const std::string &tree, const std::string &file,
                                              const std::string &v) {
  std::vector<std::pair<size_t, size_t>> spans;
  // Backticks mark code in the Markdown pages only, so a man page or a C++ source has no such
  // spans.
  if (is_man_page(file) || has_end(file, ".cpp") || has_end(file, ".h")) return spans;
  // Pairs the backticks in order. The three of a fence make an empty span and the start of a long
  // one that the closing fence ends, so the pairing is right again behind a block that holds an
  // even number of them.
  for (size_t at = v.find('`'); at != std::string::npos; at = v.find('`', at + 1)) {
    size_t end = v.find('`', at + 1);
    if (end == std::string::npos) break;
    std::string span = v.substr(at + 1, end - at - 1);
    bool has_word = false, has_digit = false;
    for (size_t i = 0; i < span.size(); ++i) {
      // True once three letters in a row have been seen, so `2^31` or `L, 2` alone is never taken
      // as a quotation, however often the sources hold those characters.
      has_word =
          has_word || (i >= 2 && letter(span[i]) && letter(span[i - 1]) && letter(span[i - 2]));
      has_digit = has_digit || digit(span[i]);
    }
    // A span without digits has nothing to hold and is not looked up. One with a blank line inside
    // comes from backticks that do not belong together.
    if (has_word && has_digit && span.find("\n\n") == std::string::npos &&
        sources(tree).find(one_quote(squeezed(span))) != std::string::npos)
      spans.emplace_back(at + 1, end);
    at = end;
  }
  // The lines of a fenced block of code, each up to a Lua comment.
  for (size_t at = v.find("\n```"); at != std::string::npos; at = v.find("\n```", at + 1)) {
    // from is the end of the opening fence's line, past the language's name, and end the line end
    // before the closing fence.
    size_t from = v.find('\n', at + 1), end = v.find("\n```", from);
    if (from == std::string::npos || end == std::string::npos) break;
    for (size_t line = from + 1; line < end; line = v.find('\n', line) + 1) {
      // A line is compared without its trailing Lua comment, which the page may word in its own
      // way. npos is the greatest size_t, so min picks whichever of the two exists.
      size_t stop = std::min(v.find('\n', line), v.find(" --", line));
      std::string code = v.substr(line, stop - line);
      while (!code.empty() && code.back() == ' ') code.pop_back();
      bool has_digit = std::any_of(code.begin(), code.end(), digit);
      // A line of fewer than eight characters could turn up in the sources by chance and is not
      // accepted as a quotation.
      if (has_digit && code.size() >= 8 &&
          sources(tree).find(one_quote(squeezed(code))) != std::string::npos)
        spans.emplace_back(line, line + code.size());
    }
    at = end;
  }
  return spans;
}

// The spans of text that ./dev.sh docs writes: regions and values.
std::vector<std::pair<size_t, size_t>> written(const std::string &tree, const std::string &file,
                                               const std::string &text) {
  // Finds the places, not whether the text there is right: a wrong number inside a match is still
  // "written", and remade() is what shows that it differs. The positions are those of text as it
  // was passed in.
  std::vector<std::pair<size_t, size_t>> spans;
  for (const Region &r : regions(tree)) {
    if (file != r.file) continue;
    std::string begin = begin_marker(file, r.name);
    size_t from = text.find(begin);
    size_t to = from == std::string::npos ? from : text.find(end_marker(file, r.name), from);
    if (to != std::string::npos) spans.emplace_back(from + begin.size(), to);
  }
  for (const Values &v : values(tree)) {
    if (file != v.file) continue;
    std::regex pattern(v.pattern);
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), last; m != last; ++m)
      for (size_t g = 1; g < m->size() && g <= v.made.size(); ++g)
        spans.emplace_back(m->position(g), m->position(g) + m->length(g));
  }
  return spans;
}
}  // namespace

std::vector<std::string> doc_files(const std::string &tree) {
  // These two are listed by name and are not checked here; the folders below are read from the
  // disk.
  std::vector<std::string> files = {"README.md", "packaging/README-windows.txt"};
  // Each folder with the ending its files must have. The empty ending takes all the regular files
  // of the programs' folders, whatever their kind.
  const std::pair<const char *, const char *> folders[] = {
      {"docs", ".md"}, {"man", ".1"}, {"host", ""}, {"sumhost", ""}, {"meanhost", ""}};
  for (const auto &[folder, end] : folders) {
    std::vector<std::string> found;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(tree + "/" + folder, failed)) {
      std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && has_end(name, end)) found.push_back(folder + ("/" + name));
    }
    // A folder that is missing or gives no file leaves an entry that names no file. The caller
    // then stumbles over it, where an empty result would let the folder drop out of the checks
    // unseen.
    if (failed || found.empty()) found.push_back(folder + std::string("/ (nothing read)"));
    // Sorted within each folder, as a directory has no fixed order, so the list is the same on all
    // machines.
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

// rfind with position 0 can match at the start only, which makes it a test for a prefix. The
// Windows README and the programs' sources are not among these files.
bool names_tests(const std::string &file) {
  return file.rfind("docs/", 0) == 0 || file == "README.md" || file.rfind("man/", 0) == 0;
}

// A file is listed once for each of its regions and values, so the result has repeats, in contrast
// to example_files().
std::vector<std::string> fragment_files(const std::string &tree) {
  std::vector<std::string> files;
  for (const Region &r : regions(tree)) files.emplace_back(r.file);
  for (const Values &v : values(tree)) files.emplace_back(v.file);
  return files;
}

// The regions are put in first, as the argument of remade_by(), so a pattern may also match inside
// a table that was just made. Both steps add to the same problems and neither stops the other.
std::string remade(const std::string &tree, const std::string &file, const std::string &text,
                   std::vector<std::string> &problems) {
  return remade_by(values(tree), file, remade_regions(tree, file, text, problems), problems);
}

// Each file once, in the order in which example_values() first names it.
std::vector<std::string> example_files() {
  std::vector<std::string> files;
  for (const Values &v : example_values())
    if (std::find(files.begin(), files.end(), v.file) == files.end()) files.emplace_back(v.file);
  return files;
}

// Touches the example's names and numbers and nothing else of the page, and needs no tree. A
// pattern that does not match is reported in problems as in remade().
std::string example_remade(const std::string &file, const std::string &text,
                           std::vector<std::string> &problems) {
  return remade_by(example_values(), file, text, problems);
}

std::vector<Numeral> numerals(const std::string &tree, const std::string &file,
                              const std::string &text) {
  // The written spans are taken from the full text and the quotes from its prose; as prose() keeps
  // all positions, both can be compared with at and end.
  std::vector<std::pair<size_t, size_t>> spans = written(tree, file, text);
  std::string v = prose(file, text);
  std::vector<std::pair<size_t, size_t>> quotes = quoted(tree, file, v);
  std::vector<Numeral> found;
  const bool source = has_end(file, ".cpp") || has_end(file, ".h") ||
                      has_end(file, "CMakeLists.txt") || has_end(file, ".cmake") ||
                      has_end(file, ".in");
  for (size_t at = 0; at < v.size(); ++at) {
    // Looks at the text and not at the prose, so digits that were blanked are seen too and can be
    // told apart below. A numeral is one run of digits: 12,000 is two of them, both inside the one
    // written span.
    if (!digit(text[at])) continue;
    size_t end = at;
    while (end < v.size() && digit(text[end])) ++end;
    // A digit of the text that is not in the prose was blanked. In a source file that is plain
    // code and is left out; in a page it is reported as held, so that the caller still sees it.
    if (!digit(v[at])) {
      // The code of a block that the build compiles, which is not prose.
      if (!source) found.push_back({at, text.substr(at, end - at), "compiled code"});
      at = end;
      continue;
    }
    // held stays empty for a quantity that nothing vouches for. The reasons are tried in the order
    // written, named, quoted, and a later one does not replace an earlier one. A span counts only
    // if it covers the whole run of digits.
    Numeral n{at, v.substr(at, end - at), ""};
    for (const auto &[from, to] : spans)
      if (from <= at && end <= to) n.held = "written";
    if (n.held.empty())
      if (const char *why = named(v, at, end)) n.held = why;
    for (const auto &[from, to] : quotes)
      if (n.held.empty() && from <= at && end <= to) n.held = "quoted";
    found.push_back(n);
    at = end;
  }
  return found;
}

std::vector<Cited> cited_tests(const std::string &file, const std::string &text) {
  std::vector<Cited> cited;
  // The line number, counted from 1, as the number of line ends before the position plus one.
  auto line_of = [&text](size_t at) {
    return static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) +
           1;
  };
  // A test by its full name, in code: `Suite.Name`.
  static const std::regex test("`([A-Z][A-Za-z0-9]*\\.[A-Z][A-Za-z0-9]*)`");
  for (std::sregex_iterator m(text.begin(), text.end(), test), last; m != last; ++m)
    cited.push_back({file, line_of(static_cast<size_t>(m->position(1))), m->str(1), false});
  // Rows of the programs' tables, by their names in code after "row" or
  // "rows", up to the end of the clause.
  static const std::regex rows("\\brows?\\s+((?:`[A-Za-z0-9]+`(?:,?\\s+(?:and\\s+|or\\s+)?)?)+)");
  // Picks the single names out of a match of rows, so that "rows `A`, `B` and `C`" gives three
  // entries, each with the line on which its own name stands.
  static const std::regex name("`([A-Za-z0-9]+)`");
  for (std::sregex_iterator m(text.begin(), text.end(), rows), last; m != last; ++m) {
    // Must be a variable of its own: the inner iterator keeps pointers into the string, and a
    // temporary would be gone after the first step.
    std::string names = m->str(1);
    for (std::sregex_iterator n(names.begin(), names.end(), name); n != last; ++n)
      cited.push_back(
          {file, line_of(static_cast<size_t>(m->position(1) + n->position(1))), n->str(1), true});
  }
  return cited;
}

std::vector<std::string> unnamed_claims(const std::string &file, const std::string &text) {
  // The prose: fenced blocks of code left out, then each paragraph.
  std::string prose_text;
  // at is the end of the last fenced block. Text between blocks is joined up, and a fence that is
  // never closed drops everything behind it.
  size_t at = 0;
  for (size_t fence = text.find("```"); fence != std::string::npos; fence = text.find("```", at)) {
    prose_text += text.substr(at, fence - at);
    size_t end = text.find("```", fence + 3);
    at = end == std::string::npos ? text.size() : end + 3;
  }
  prose_text += text.substr(std::min(at, text.size()));
  // One of the nouns, up to three words, then one of the verbs, as in "the sweep over all doubles
  // checks". The optional "no" in front is group 1, by which a sentence that says no test checks
  // something is told from a claim.
  static const std::regex claim(
      "\\b(no\\s+)?(suite|tests?|probes?|sweeps?|oracles?|vectors)\\b(\\s+[\\w`'.-]+){0,3}?\\s+"
      "(checks?|holds?|proves?|catch(es)?|asserts?)\\b",
      std::regex::icase);
  // What counts as naming the check: a test's full name in code, a row's name, or a link to
  // library.md.
  static const std::regex name(
      "`[A-Z][A-Za-z0-9]*\\.[A-Z][A-Za-z0-9]*`|\\brows?\\s+`[A-Za-z0-9]+`|\\]\\((docs/"
      ")?library\\.md\\)");
  std::vector<std::string> unnamed;
  auto check = [&](const std::string &sentence) {
    bool claims = false;
    // One match without "no" is enough to make the sentence a claim, even if another match in it
    // is negated.
    for (std::sregex_iterator m(sentence.begin(), sentence.end(), claim), last; m != last; ++m)
      claims = claims || !(*m)[1].matched;
    // docs/library.md may also point to its own table in words, which for the other pages names
    // nothing.
    bool named = std::regex_search(sentence, name) ||
                 (file == "docs/library.md" && sentence.find("the table") != std::string::npos);
    if (claims && !named) unnamed.push_back(sentence);
  };
  for (const std::string &paragraph : paragraphs(prose_text)) {
    // Squeezing removes the line breaks first, so a claim wrapped over two lines is matched, and
    // sentences are returned on one line. The last one of a paragraph keeps the space that its
    // final line end became.
    std::string p = squeezed(paragraph), sentence;
    for (size_t i = 0; i < p.size(); ++i) {
      sentence += p[i];
      // A point, semicolon or colon ends a sentence only if a space and then a capital, a
      // parenthesis or a backtick follow. So "e.g. this" and "5.1" do not split, while the parts
      // around a colon can be judged separately.
      bool ends = (p[i] == '.' || p[i] == ';' || p[i] == ':') && i + 2 < p.size() &&
                  p[i + 1] == ' ' &&
                  (std::isupper(static_cast<unsigned char>(p[i + 2])) != 0 || p[i + 2] == '(' ||
                   p[i + 2] == '`');
      if (ends) {
        check(sentence);
        sentence.clear();
        // Steps over the space, so the next sentence starts with its first character.
        ++i;
      }
    }
    // The end of the paragraph closes its last sentence, whatever its punctuation, since the test
    // above needs two more characters after the mark.
    if (!sentence.empty()) check(sentence);
  }
  return unnamed;
}

// The list is empty, so a caller that goes through it finds no entry. It is a static, and the
// reference stays good for the whole run.
const std::vector<Awaiting> &awaiting_claims() {
  static const std::vector<Awaiting> list = {};
  return list;
}
