// Every allocation of a run refused in turn: whatever fails, each program
// ends by itself, with the prompt and status 0 or one line and status 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"

namespace {

// Scripts that do a little of everything each program does.
const char *exercising_script(const Program &p) {
  if (std::string(p.name) == "sumhost")
    return "local parts = {}\n"
           "for i = 1, 20 do parts[#parts + 1] = tostring(i) end\n"
           "function add(a, b)\n"
           "  io.write(table.concat(parts, ','), '\\n')\n"
           "  return a + b\n"
           "end\n";
  return "local total = 0\n"
         "for i = 1, 200 do total = total + select(2, average(i, i / 2, tostring(i))) end\n"
         "print(average(1, 2), total)\n";
}

// The dynamic loader splits LD_PRELOAD at spaces and colons, with no
// escape: where the library's path holds one, a copy of it in a
// temporary folder, which lasts as long as the tests.
const std::string &preload_library() {
  static const TempDir dir;
  static const std::string path = [] {
    std::string built = FAILING_ALLOC_PATH;
    if (built.find_first_of(" :") == std::string::npos) return built;
    std::string copy = dir.file("failing_alloc.so");
    std::filesystem::copy_file(built, copy);
    return copy;
  }();
  return path;
}

struct Outcome {
  unsigned long allocations = 0, refused = 0;
  RunResult run;
};

// Runs the program with allocation k refused (and, unless once, every one
// after it); k = 0 refuses nothing.
Outcome run_refusing(const Program &p, unsigned long k, bool once) {
  TempDir dir;
  dir.write(p.script_name, exercising_script(p));
  RunOptions opts = input("").unwrapped();  // the count is the program's, not valgrind's
  opts.timeout_ms = 20000;
  // qemu-user would preload the library into itself: hand it to the guest.
  std::string preload = "LD_PRELOAD=" + preload_library();
  if (std::string(HOST_EMULATOR).rfind("qemu-", 0) == 0) preload = "QEMU_SET_ENV=" + preload;
  opts.env = {preload, "FAIL_ALLOC_AT=" + std::to_string(k),
              std::string("FAIL_ALLOC_ONCE=") + (once ? "1" : "0"),
              "FAIL_ALLOC_REPORT=" + dir.file("report")};
  Outcome o;
  o.run = run_in(dir, p.path, opts);
  std::istringstream(dir.read("report")) >> o.allocations >> o.refused;
  return o;
}

// "prompt" after a normal end, the line on standard error after a failed
// one, or what was wrong with the run.
std::string classify(const RunResult &r) {
  if (r.timed_out) return "BAD: did not end";
  if (r.signal) return "BAD: signal " + std::to_string(r.signal);
  if (r.status == 0 && ends_with(r.out, kPrompt) && r.err.empty()) return "prompt";
  if (r.status == 1 && !r.err.empty() && r.err.find('\n') == r.err.size() - 1)
    return "status 1: " + r.err.substr(0, r.err.size() - 1);
  return "BAD: status " + std::to_string(r.status) + ", stderr '" + r.err + "'";
}

class AllocationFailure : public testing::TestWithParam<Program> {};

TEST_P(AllocationFailure, EveryPointEndsCleanly) {
#ifdef UNDER_SANITIZERS
  GTEST_SKIP() << "AddressSanitizer owns malloc: an interposed one cannot refuse allocations";
#endif
  if (kWindowsTarget) GTEST_SKIP() << "LD_PRELOAD cannot reach into a Windows program";
  const Program &p = GetParam();
  ASSERT_EQ(preload_library().find_first_of(" :"), std::string::npos)
      << "LD_PRELOAD cannot name " << preload_library();
  Outcome normal = run_refusing(p, 0, false);
  ASSERT_EQ(classify(normal.run), "prompt");
  ASSERT_GT(normal.allocations, 0u) << "the allocation library was not loaded";
  unsigned long last = normal.allocations;

  std::map<std::string, int> seen;
  for (bool once : {false, true}) {
    for (unsigned long k = 1; k <= last + 1; ++k) {
      Outcome o = run_refusing(p, k, once);
      std::string what = classify(o.run);
      EXPECT_EQ(what.rfind("BAD", 0), std::string::npos)
          << "allocation " << k << (once ? " alone" : " on") << ": " << what;
      EXPECT_EQ(o.refused > 0, k <= last) << "allocation " << k;
      ++seen[(once ? "alone: " : "from on: ") + what];
    }
  }
  report(std::string(p.name) + ": " + std::to_string(last) + " allocations;" + counted(seen));
}

INSTANTIATE_TEST_SUITE_P(Table, AllocationFailure, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program> &i) { return i.param.name; });

}  // namespace
