// Whatever the script or the environment does, both programs end the way
// they are meant to, with an honest status and never by a signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "runner.h"

namespace {

const std::string kSumLine = "The sum is 25\n";

std::string panic(const std::string &message) {
  return "PANIC: unprotected error in call to Lua API (" + message + ")\n";
}

std::string random_bytes() {
  std::mt19937 gen(12345);
  std::string s(4096, '\0');
  for (char &c : s) c = static_cast<char>(gen() & 0xff);
  s[0] = 'r';  // neither a "#" line nor a precompiled chunk
  return s;
}

std::string repeated(const std::string &line, int times) {
  std::string s;
  s.reserve(line.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

// A precompiled chunk of source, made by luac; empty when luac is missing.
std::string compiled(const std::string &source) {
  return std::string(LUAC_PATH).empty() ? "" : compile_chunk(LUAC_PATH, LUAC_EMULATOR, source);
}

// An unsigned integer of the chunk's own size and byte order.
uint64_t read_unsigned(const std::string &chunk, size_t at, size_t size, bool little_endian) {
  uint64_t v = 0;
  for (size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(chunk.at(at + (little_endian ? size - 1 - i : i)));
    v = v << 8 | byte;
  }
  return v;
}

// The first instruction of the main function, past the header and the
// function's fixed fields, read with the sizes and byte order the header
// gives (a chunk is made for one kind of machine).
size_t first_instruction(const std::string &chunk) {
  bool little_endian = chunk.at(6) == 1;
  size_t int_size = static_cast<unsigned char>(chunk.at(7));
  size_t size_t_size = static_cast<unsigned char>(chunk.at(8));
  size_t at = 12;  // the header
  uint64_t source_len = read_unsigned(chunk, at, size_t_size, little_endian);
  at += size_t_size + static_cast<size_t>(source_len);
  at += 2 * int_size;  // first and last line
  at += 4;             // upvalues, parameters, vararg flag, stack size
  at += int_size;      // number of instructions
  return at;
}

enum class Fixture {
  kFile,        // the script holds script
  kDirectory,   // a directory stands where the script should be
  kTruncated,   // the first half of the compiled script
  kBadVersion,  // the compiled script claiming another version
  kBadOpcode,   // the compiled script with an invalid first instruction
};

struct Row {
  const char *name;
  const char *program;  // "sumhost" or "meanhost"
  Fixture fixture;
  std::string script;
  std::string input;
  std::string out;  // before the prompt, if the program gets that far
  std::string err;
  int status;
  bool limit_memory = false;
  bool stdin_closed = false;
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

const std::string kAdd = "function add(a, b) return a + b end\n";
const std::string kNilCall = panic("attempt to call a nil value");
const std::string kMeanPrints = "print(average(1, 2))\n";
// What the io library reports when standard input is closed.
const std::string kClosedInput = kWindowsTarget ? "Invalid argument\t22" : "Bad file descriptor\t9";

const Row kRows[] = {
    // sumhost: without a working add, the call panics.
    {"SumEmptyScript", "sumhost", Fixture::kFile, "", "\n", "", kNilCall, 1},
    {"SumDirectory", "sumhost", Fixture::kDirectory, "", "\n", "", kNilCall, 1},
    {"SumRandomBytes", "sumhost", Fixture::kFile, random_bytes(), "\n", "", kNilCall, 1},
    {"SumTruncatedChunk", "sumhost", Fixture::kTruncated, kAdd, "\n", "", kNilCall, 1},
    {"SumChunkOfOtherVersion", "sumhost", Fixture::kBadVersion, kAdd, "\n", "", kNilCall, 1},
    {"SumChunkWithBadCode", "sumhost", Fixture::kBadOpcode, kAdd, "\n", "", kNilCall, 1},
    {"SumLargeScript", "sumhost", Fixture::kFile,
     repeated("x = (x or 0) + 1\n", 200000) + "function add(a, b) return a + b + x - 200000 end",
     "\n", kSumLine, "", 0},
    {"SumRecursionInScript", "sumhost", Fixture::kFile,
     kAdd + "local function f() return 1 + f() end\nf()\n", "\n", kSumLine, "", 0},
    {"SumRecursionInAdd", "sumhost", Fixture::kFile, "function add(a, b) return 1 + add(a, b) end",
     "\n", "", panic("add.lua:1: stack overflow"), 1},
    {"SumErrorTableInScript", "sumhost", Fixture::kFile, kAdd + "error({})", "\n", kSumLine, "", 0},
    {"SumErrorNilInAdd", "sumhost", Fixture::kFile, "function add() error() end", "\n", "",
     panic("(null)"), 1},
    {"SumErrorNumberInAdd", "sumhost", Fixture::kFile, "function add() error(-7, 0) end", "\n", "",
     panic("-7"), 1},
    {"SumMemoryInScript", "sumhost", Fixture::kFile,
     kAdd + "local s = 'x' while true do s = s .. s end\n", "\n", kSumLine, "", 0, true},
    {"SumMemoryInAdd", "sumhost", Fixture::kFile,
     "print('start')\nfunction add() local t = {} for i = 1, 2^40 do t[i] = i end end", "\n",
     "start\n", panic("not enough memory"), 1, true},
    {"SumReadsAllInput", "sumhost", Fixture::kFile,
     "local all = io.read('*a')\nfunction add() return #all end", "abc\ndef\n", "The sum is 8\n",
     "", 0},
    {"SumInputClosed", "sumhost", Fixture::kFile, kAdd, "", kSumLine, "", 0, false, true},

    // meanhost: every script error is silent; the prompt always comes.
    {"MeanEmptyScript", "meanhost", Fixture::kFile, "", "\n", "", "", 0},
    {"MeanDirectory", "meanhost", Fixture::kDirectory, "", "\n", "", "", 0},
    {"MeanRandomBytes", "meanhost", Fixture::kFile, random_bytes(), "\n", "", "", 0},
    {"MeanTruncatedChunk", "meanhost", Fixture::kTruncated, kMeanPrints, "\n", "", "", 0},
    {"MeanChunkOfOtherVersion", "meanhost", Fixture::kBadVersion, kMeanPrints, "\n", "", "", 0},
    {"MeanChunkWithBadCode", "meanhost", Fixture::kBadOpcode, kMeanPrints, "\n", "", "", 0},
    {"MeanLargeScript", "meanhost", Fixture::kFile,
     "s = 0\n" + repeated("s = s + select(2, average(1, 2, 3))\n", 100000) + "print(s)", "\n",
     "600000\n", "", 0},
    {"MeanRecursion", "meanhost", Fixture::kFile,
     "print('a')\nlocal function f(n) return average(n, f(n + 1)) end\nf(1)", "\n", "a\n", "", 0},
    {"MeanErrorTable", "meanhost", Fixture::kFile, "error({})", "\n", "", "", 0},
    {"MeanErrorNil", "meanhost", Fixture::kFile, "error(nil)", "\n", "", "", 0},
    {"MeanErrorNumber", "meanhost", Fixture::kFile, "error(3)", "\n", "", "", 0},
    {"MeanMemory", "meanhost", Fixture::kFile,
     "print('start')\nlocal s = 'x' while true do s = s .. s end\nprint('never')", "\n", "start\n",
     "", 0, true},
    {"MeanReadsAllInput", "meanhost", Fixture::kFile, "print(#io.read('*a'))", "abc\ndef\n", "8\n",
     "", 0},
    {"MeanInputClosed", "meanhost", Fixture::kFile, "print(io.read('*l'))", "",
     "nil\t" + kClosedInput + "\n", "", 0, false, true},
};

const char *path_of(const std::string &program) {
  return program == "sumhost" ? SUMHOST_PATH : MEANHOST_PATH;
}

class BadInput : public testing::TestWithParam<Row> {};

TEST_P(BadInput, EndsWithTheRightOutputAndStatus) {
  const Row &row = GetParam();
  std::string name = std::string(row.program) == "sumhost" ? "add.lua" : "avg.lua";
  TempDir dir;
  if (row.fixture == Fixture::kDirectory) {
    dir.make_dir(name);
  } else if (row.fixture == Fixture::kFile) {
    dir.write(name, row.script);
  } else {
    std::string chunk = compiled(row.script);
    ASSERT_FALSE(chunk.empty()) << "luac5.1 (" << LUAC_PATH << ") was not found or failed";
    ASSERT_GT(chunk.size(), 40u);
    if (row.fixture == Fixture::kTruncated) chunk.resize(chunk.size() / 2);
    if (row.fixture == Fixture::kBadVersion) chunk[4] = 0x52;
    if (row.fixture == Fixture::kBadOpcode)
      chunk.replace(first_instruction(chunk), 4, "\xff\xff\xff\xff");
    dir.write(name, chunk);
  }

  RunOptions opts = input(row.input);
  opts.stdin_closed = row.stdin_closed;
  if (row.limit_memory) {
#ifdef UNDER_SANITIZERS
    // The sanitizers reserve more address space than any limit would allow:
    // make large allocations fail instead.
    const char *asan = std::getenv("ASAN_OPTIONS");
    opts.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                       ":allocator_may_return_null=1:max_allocation_size_mb=128");
#else
    if (kWindowsTarget) GTEST_SKIP() << "an address-space limit stops Wine itself from starting";
    if (!address_space_limit_works()) {
      // On this machine's own kernel the limit always holds.
      ASSERT_TRUE(kEmulated) << "an address-space limit set natively did not take effect";
      GTEST_SKIP() << "an address-space limit does not take effect under " << HOST_EMULATOR
                   << " (qemu-user accepts and ignores it), and this row would allocate "
                      "without bound";
    }
    opts.address_space = size_t{512} << 20;
#endif
  }
  RunResult r = run_in(dir, path_of(row.program), opts);
#ifdef UNDER_SANITIZERS
  // The sanitizer announces each allocation it refuses; nothing else may appear.
  if (row.limit_memory)
    r.err = std::regex_replace(r.err,
                               std::regex("==[0-9]+==WARNING: AddressSanitizer failed to "
                                          "allocate 0x[0-9a-f]+ bytes\n"),
                               "");
#endif
  expect_ended(r, row.out + (row.status == 0 ? kPrompt : ""), row.err, row.status);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInput, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &i) { return i.param.name; });

// Output that cannot be written is reported, and the status says so.
struct Sink {
  const char *name;
  const char *program;
  bool closed;        // closed, or /dev/full
  const char *setup;  // Lua run before the script's usual lines
  bool stdin_closed;  // the read at the prompt then fails and sets errno too
  std::string err;
};

void PrintTo(const Sink &s, std::ostream *os) { *os << s.name; }

const char kUnbuffered[] = "io.stdout:setvbuf('no')\n";
const std::string kSumFull = "sumhost: cannot write to standard output: No space left on device\n";
const std::string kMeanFull =
    "meanhost: cannot write to standard output: No space left on device\n";

const Sink kSinks[] = {
    {"SumToFullDevice", "sumhost", false, "", false, kSumFull},
    {"SumToFullDeviceInputClosed", "sumhost", false, "", true, kSumFull},
    {"SumUnbufferedToFullDevice", "sumhost", false, kUnbuffered, true, kSumFull},
    {"SumToClosedOutput", "sumhost", true, "", false,
     "sumhost: cannot write to standard output: Bad file descriptor\n"},
    {"MeanToFullDevice", "meanhost", false, "", false, kMeanFull},
    {"MeanToFullDeviceInputClosed", "meanhost", false, "", true, kMeanFull},
    {"MeanUnbufferedToFullDevice", "meanhost", false, kUnbuffered, true, kMeanFull},
    {"MeanToClosedOutput", "meanhost", true, "", false,
     "meanhost: cannot write to standard output: Bad file descriptor\n"},
};

class LostOutput : public testing::TestWithParam<Sink> {};

TEST_P(LostOutput, FailsWithOneLine) {
  const Sink &s = GetParam();
  RunOptions opts = input("\n");
  if (s.closed)
    opts.stdout_closed = true;
  else
    opts.stdout_path = "/dev/full";
  opts.stdin_closed = s.stdin_closed;
  std::string setup = s.setup;
  RunResult r = run_with_files(path_of(s.program),
                               {{"add.lua", setup + kAdd}, {"avg.lua", setup + kMeanPrints}}, opts);
  EXPECT_EQ(r.err, s.err);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LostOutput, testing::ValuesIn(kSinks),
                         [](const testing::TestParamInfo<Sink> &i) { return i.param.name; });

// A script's own write can fail while the host's later writes succeed: the
// output file has room for 4096 bytes, the script writes more, unbuffered,
// then seeks back to the start, where the host's lines fit. Only the host's
// own failed writes have a reason it can name; without a seek, they fail
// too and give theirs.
struct FileLimit {
  const char *name;
  const char *program;
  bool seek_back;
  std::string err;
};

void PrintTo(const FileLimit &f, std::ostream *os) { *os << f.name; }

// Wine turns EFBIG into a Windows error that its C runtime reports as EINVAL.
const std::string kFileTooLarge = kWindowsTarget ? "Invalid argument" : "File too large";

const FileLimit kFileLimits[] = {
    {"SumOnlyTheScriptsWriteFails", "sumhost", true, "sumhost: cannot write to standard output\n"},
    {"SumHostWritesFailToo", "sumhost", false,
     "sumhost: cannot write to standard output: " + kFileTooLarge + "\n"},
    {"MeanOnlyTheScriptsWriteFails", "meanhost", true,
     "meanhost: cannot write to standard output\n"},
    {"MeanHostWritesFailToo", "meanhost", false,
     "meanhost: cannot write to standard output: " + kFileTooLarge + "\n"},
};

class OutputPastFileLimit : public testing::TestWithParam<FileLimit> {};

TEST_P(OutputPastFileLimit, NamesOnlyTheHostsOwnReason) {
  const FileLimit &f = GetParam();
  TempDir dir;
  std::string setup = "io.stdout:setvbuf('no')\nio.write(string.rep('x', 8192))\n";
  if (f.seek_back) setup += "io.stdout:seek('set', 0)\n";
  dir.write("add.lua", setup + kAdd);
  dir.write("avg.lua", setup + kMeanPrints);
  RunOptions opts = input("\n");
  opts.stdout_path = dir.file("out.txt");
  opts.file_size = 4096;
  RunResult r = run_in(dir, path_of(f.program), opts);
  expect_ended(r, "", f.err, 1);
  std::string lines = std::string(f.program) == "sumhost" ? kSumLine : "1.5\t3\n";
  std::string written = dir.read("out.txt");
  EXPECT_EQ(written.size(), 4096u);
  if (f.seek_back) {
    EXPECT_EQ(from_target_text(written).substr(0, lines.size() + sizeof kPrompt - 1),
              lines + kPrompt);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputPastFileLimit, testing::ValuesIn(kFileLimits),
                         [](const testing::TestParamInfo<FileLimit> &i) { return i.param.name; });

TEST(LostOutput, OutputToAFileIsSuccess) {
  for (const char *program : {"sumhost", "meanhost"}) {
    TempDir dir;
    dir.write("add.lua", kAdd);
    dir.write("avg.lua", kMeanPrints);
    RunOptions opts = input("\n");
    opts.stdout_path = dir.file("out.txt");
    RunResult r = run_in(dir, path_of(program), opts);
    EXPECT_EQ(r.err, "") << program;
    EXPECT_EQ(r.status, 0) << program;
    std::string want = std::string(program) == "sumhost" ? kSumLine : "1.5\t3\n";
    EXPECT_EQ(from_target_text(dir.read("out.txt")), want + kPrompt) << program;
  }
}

}  // namespace
