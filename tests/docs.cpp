#include "docs.h"

#include <regex>

#include "cases.h"
#include "conversion_rule.h"
#include "platform.h"
#include "runner.h"
#include "stack_rules.h"

namespace {

// Lines between "<!-- made by ./dev.sh docs: NAME -->" (".\" made by
// ./dev.sh docs: NAME" in a man page) and the end marker.
struct Region {
  const char *file;
  std::string name;
  std::string made;  // whole lines
};

// Each match of pattern in the file, of which there must be one at least,
// has its groups equal to made.
struct Values {
  const char *file;
  std::string pattern;
  std::vector<std::string> made;
};

bool is_man_page(const std::string &file) {
  return file.size() > 2 && file.substr(file.size() - 2) == ".1";
}

std::string begin_marker(const std::string &file, const std::string &name) {
  if (is_man_page(file)) return ".\\\" made by ./dev.sh docs: " + name + "\n";
  return "<!-- made by ./dev.sh docs: " + name + " -->\n";
}

std::string end_marker(const std::string &file, const std::string &name) {
  if (is_man_page(file)) return ".\\\" end of " + name + "\n";
  return "<!-- end of " + name + " -->\n";
}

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

std::string code(const std::string &s) {
  std::string escaped;
  for (char c : s) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
  return "`" + escaped + "`";
}

// A stream's lines as a table cell, each in code, one below the other.
std::string cell(const std::string &stream, bool prompt) {
  std::string out;
  for (const std::string &line : lines_of(stream)) out += (out.empty() ? "" : "<br>") + code(line);
  if (prompt) out += (out.empty() ? "" : "<br>") + std::string("the prompt");
  return out.empty() ? "nothing" : out;
}

std::string bad_input_table(const char *script, const std::vector<ScriptCase> &cases) {
  std::string t = "| `" + std::string(script) +
                  "` holds | standard output | standard error | status |\n|---|---|---|---|\n";
  const ScriptCase *group = nullptr;
  std::string shown;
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
  flush();
  return t;
}

std::string returns_table() {
  std::string t = "| `add` returns | printed |\n|---|---|\n";
  for (const Return &r : add_returns())
    t += "| " + code(r.lua) + (r.note.empty() ? "" : " (" + r.note + ")") + " | " + r.sum + " |\n";
  return t;
}

// A line of text for a man page's no-fill block.
std::string roff(const std::string &line) {
  std::string out = !line.empty() && (line[0] == '.' || line[0] == '\'') ? "\\&" : "";
  for (char c : line) {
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
  std::vector<std::string> archs;
  for (const PlatformRow &row : platform_rows())
    if (std::string(row.kind) == "linux" && !(others && std::string(row.key) == "amd64"))
      archs.emplace_back(row.key);
  return archs;
}

// A count as the docs write it: a word up to twelve.
std::string count_word(size_t n) {
  static const char *const words[] = {"no",    "one",   "two",  "three", "four",   "five",  "six",
                                      "seven", "eight", "nine", "ten",   "eleven", "twelve"};
  return n < sizeof words / sizeof words[0] ? words[n] : std::to_string(n);
}

// The table of the Linux architectures that the build machine (amd64)
// runs under qemu-user: all but its own and i386, which it runs natively.
std::string qemu_rows() {
  std::string rows = "| platform | test | command |\n|---|---|---|\n";
  for (const PlatformRow &row : platform_rows()) {
    const std::string key = row.key;
    if (std::string(row.kind) != "linux" || key == "amd64" || key == "i386") continue;
    rows += "| " + key;
    rows += ", under `";
    rows += row.qemu;
    rows += "` | passes | `./dev.sh test-arch " + key + "` |\n";
  }
  return rows;
}

std::string nan_sentence() {
  std::vector<std::pair<std::string, std::vector<std::string>>> by_text;
  for (const PlatformRow &row : platform_rows()) {
    auto it = by_text.begin();
    while (it != by_text.end() && it->first != row.nan) ++it;
    if (it == by_text.end()) it = by_text.insert(it, {row.nan, {}});
    it->second.push_back(platform_name(row));
  }
  std::string s = "`average()` with no arguments gives NaN, which `print` shows";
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

std::string without_line_end(const std::string &s) {
  return !s.empty() && s.back() == '\n' ? s.substr(0, s.size() - 1) : s;
}

std::string regex_escaped(const std::string &s) {
  std::string out;
  for (char c : s) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

std::vector<Region> regions() {
  const ScriptCase mean_example = case_named(meanhost_cases(), "PrintsResults");
  return {
      {"README.md", "add-returns", returns_table()},
      {"README.md", "sumhost-bad-input", bad_input_table("add.lua", sumhost_cases())},
      {"README.md", "meanhost-bad-input", bad_input_table("avg.lua", meanhost_cases())},
      {"man/sumhost.1", "example",
       "$ cp @HOST_DOCDIR@/examples/add.lua .\n$ sumhost </dev/null\n" +
           shown_run(case_named(sumhost_cases(), "ShippedExample"))},
      {"man/meanhost.1", "example",
       "$ echo \\(aq" + roff(mean_example.script) + "\\(aq > avg.lua\n$ meanhost </dev/null\n" +
           shown_run(mean_example)},
      {"docs/platforms.md", "nan", nan_sentence()},
      {"docs/platforms.md", "qemu-rows", qemu_rows()},
  };
}

// unpack's two limits, as the README and docs/library.md state them.
const char kUnpackLimits[] =
    "`unpack\\(t\\)`\\s+of\\s+a\\s+table\\s+alone\\s+pushes\\s+at\\s+most\\s+(\\d+),\\s+and\\s+"
    "`unpack\\(t,\\s+i,\\s+j\\)`\\s+at\\s+most\\s+(\\d+)";

std::vector<Values> values() {
  const std::string free_after = std::to_string(kFreeSlots - kCallSlots);
  const std::string sum_line = without_line_end(case_named(sumhost_cases(), "Sum").out);
  const ScriptCase three = case_named(meanhost_cases(), "ThreeArguments");
  std::string call = three.script.substr(6, three.script.size() - 7);  // in print(...)
  std::string results = without_line_end(three.out);
  size_t tab = results.find('\t');
  const std::vector<std::string> unpack_limits = {std::to_string(kMostUnpackOfATable),
                                                  std::to_string(kMostUnpackOfARange)};
  std::vector<Values> v = {
      {"README.md", "`LUA_MINSTACK` \\((\\d+)\\)", {std::to_string(kFreeSlots)}},
      {"README.md", "`LUAI_MAXCSTACK` \\((\\d+)\\)", {std::to_string(kCheckstackLimit)}},
      {"README.md",
       "returned\\s+(\\d+)\\s+values,\\s+exactly\\s+(\\d+)\\s+are\\s+free,\\s+and\\s+after\\s+"
       "(\\d+)\\s+only\\s+(\\d+)",
       {free_after, std::to_string(kCallSlots), std::to_string(kFreeSlots - kCallSlots + 1),
        std::to_string(kCallSlots - 1)}},
      {"README.md", "up\\s+to\\s+(\\d+)\\s+values", {std::to_string(kMostChunkResults)}},
      {"README.md", "multiple\\s+of\\s+1/(\\d+)", {std::to_string(kSteps)}},
      {"README.md", "within\\s+1/(\\d+)\\s+of\\s+a\\s+half", {std::to_string(kHalfBand)}},
      {"README.md", "below\\s+2\\^(\\d+)\\s+in\\s+magnitude", {std::to_string(kLibraryBits)}},
      {"README.md", "From\\s+2\\^(\\d+)\\s+on", {std::to_string(kLibraryBits)}},
      {"README.md", "after\\s+exactly\\s+(\\d+),\\s+none", {std::to_string(kFreeSlots)}},
      {"README.md", kUnpackLimits, unpack_limits},
      {"README.md", "about\\s+(\\d+)\\s+nested\\s+calls", {std::to_string(kCallRecords)}},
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
  // The platforms of cmake/platforms.txt, as the README and
  // docs/platforms.md count and list them.
  const std::vector<std::string> archs = linux_archs(false), others = linux_archs(true);
  std::string arch_list, other_list;
  for (const std::string &a : archs) arch_list += (arch_list.empty() ? "" : ", ") + a;
  for (const std::string &a : others) other_list += (other_list.empty() ? "" : ", ") + a;
  v.push_back({"README.md",
               "for\\s+each\\s+of\\s+the\\s+(\\w+)\\s+Linux\\s+architectures",
               {count_word(archs.size())}});
  v.push_back({"README.md",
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

std::string remade_regions(const std::string &file, std::string text,
                           std::vector<std::string> &problems) {
  for (const Region &r : regions()) {
    if (file != r.file) continue;
    std::string begin = begin_marker(file, r.name), end = end_marker(file, r.name);
    size_t from = text.find(begin);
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

std::string remade_values(const std::string &file, std::string text,
                          std::vector<std::string> &problems) {
  for (const Values &v : values()) {
    if (file != v.file) continue;
    std::regex pattern(v.pattern);
    std::string out;
    size_t done = 0;
    int found = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), pattern), last; m != last; ++m) {
      ++found;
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

}  // namespace

const std::vector<std::string> &doc_files() {
  static const std::vector<std::string> files = {
      "README.md",         "man/sumhost.1",   "man/meanhost.1",
      "docs/platforms.md", "docs/library.md", "packaging/README-windows.txt",
  };
  return files;
}

std::vector<std::string> fragment_files() {
  std::vector<std::string> files;
  for (const Region &r : regions()) files.emplace_back(r.file);
  for (const Values &v : values()) files.emplace_back(v.file);
  return files;
}

std::string remade(const std::string &file, const std::string &text,
                   std::vector<std::string> &problems) {
  return remade_values(file, remade_regions(file, text, problems), problems);
}
