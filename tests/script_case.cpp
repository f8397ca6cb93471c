#include "script_case.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>

namespace {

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

// Puts what the case says where the program looks for its script.
void place_script(const TempDir &dir, const std::string &name, const ScriptCase &c) {
  switch (c.fixture) {
    case Fixture::kNone:
      return;
    case Fixture::kSource:
      dir.write(name, c.script);
      return;
    case Fixture::kExample: {
      std::string example = read_file(EXAMPLES_DIR "/" + name);
      ASSERT_FALSE(example.empty()) << "cannot read the shipped " << name;
      dir.write(name, example);
      return;
    }
    case Fixture::kDirectory:
      dir.make_dir(name);
      return;
    default:
      break;
  }
  ASSERT_FALSE(std::string(LUAC_PATH).empty()) << "luac5.1 was not found at configure time";
  std::string chunk = compile_chunk(LUAC_PATH, LUAC_EMULATOR, c.script);
  ASSERT_EQ(chunk.substr(0, 4), "\x1bLua") << "luac (" << LUAC_PATH << ") failed";
  ASSERT_GT(chunk.size(), 40u);
  if (c.fixture == Fixture::kTruncated) chunk.resize(chunk.size() / 2);
  if (c.fixture == Fixture::kBadVersion) chunk[4] = 0x52;
  if (c.fixture == Fixture::kBadOpcode)
    chunk.replace(first_instruction(chunk), 4, "\xff\xff\xff\xff");
  dir.write(name, chunk);
}

// Sets a limit on the memory of the run; skips where no limit can hold.
void limit_memory(RunOptions &opts) {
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
  // A wrapper such as valgrind may itself need more than the limit allows.
  if (const char *wrapper = std::getenv("HOST_TEST_WRAPPER")) {
    TempDir dir;
    RunOptions probe;
    probe.address_space = opts.address_space;
    RunResult r = run_in(dir, "/bin/true", probe);
    if (r.status != 0)
      GTEST_SKIP() << "the wrapper (" << wrapper << ") cannot start /bin/true under a "
                   << (opts.address_space >> 20) << " MiB address-space limit: " << r.err;
  }
#endif
}

}  // namespace

void expect_case(const std::string &program, const std::string &script_name, const ScriptCase &c) {
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  TempDir dir;
  place_script(dir, script_name, c);
  if (testing::Test::HasFatalFailure()) return;
  RunOptions opts = c.run;
  if (c.limit_memory) {
    limit_memory(opts);
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) return;
  }
  RunResult r = run_in(dir, program, opts);
#ifdef UNDER_SANITIZERS
  // The sanitizer announces each allocation it refuses; nothing else may appear.
  if (c.limit_memory)
    r.err = std::regex_replace(r.err,
                               std::regex("==[0-9]+==WARNING: AddressSanitizer failed to "
                                          "allocate 0x[0-9a-f]+ bytes\n"),
                               "");
#endif
  SCOPED_TRACE(testing::Message() << script_name << ":\n"
                                  << (c.script.size() < 2000 ? c.script : "(long)"));
  expect_ended(r, c.out + (c.status == 0 ? kPrompt : ""), c.err, c.status);
}
