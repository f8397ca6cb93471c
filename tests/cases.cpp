#include "cases.h"

#include <random>
#include <stdexcept>

#include "conversion_rule.h"
#include "platform.h"
#include "runner.h"
#include "stack_rules.h"

namespace {

// Takes n as text, so that a row states a negative or wrapped result just as it is printed:
// sum("-5") gives "The sum is -5" and a line end.
std::string sum(const std::string &n) { return "The sum is " + n + "\n"; }

// Shared by the rows whose script fails before it defines add: that failure is silent, the global
// stays nil, and calling it panics. The message names no variable and no script line because Lua
// adds those only when the faulty call is made by Lua code, and here the host makes it.
const std::string kNoAdd = panic_line("attempt to call a nil value");
// Expected where lua_checkstack refuses the slots for add and its arguments. Unlike the stack
// overflows that recursion causes inside add, it carries no add.lua position, since no script code
// is running at that point.
const std::string kNoRoom = panic_line("stack overflow (no room to call add)");

// An add.lua whose chunk ends by returning n values, which stay on the
// stack below add and its arguments.
std::string returning(int n) {
  // The pieces are joined without a separator, so kAddScript has to end in white space for "local"
  // to start a word of its own. With n = 2 the chunk defines add, fills t with 1 and 2, and
  // returns both.
  return kAddScript + std::string("local t = {}\nfor i = 1, ") + std::to_string(n) +
         " do t[i] = i end\nreturn unpack(t)\n";
}

// A chunk can leave more than lua_checkstack lets a frame grow to: unpack's
// 7990 values, each of `calls` nested calls putting `extra` more in front.
std::string returning_beyond(int calls, int extra) {
  // With calls = 2 and extra = 1 the script ends in "return f(f(unpack(t)))" and f returns "1,
  // ...", which makes 7990 + 2 * 1 = 7992 values. A Lua function returning its varargs is not held
  // to the limit of lua_checkstack, so the total can pass 8000. Each extra value takes a register
  // of f, and Lua 5.1 allows a function about 250 of them, so a larger total needs more calls
  // rather than a much larger extra.
  std::string values;
  for (int i = 1; i <= extra; i++) values += std::to_string(i) + ", ";
  return kAddScript + std::string("local t = {}\nfor i = 1, 7990 do t[i] = i end\n") +
         "local function f(...) return " + values + "... end\nreturn " + repeated("f(", calls) +
         "unpack(t)" + repeated(")", calls) + "\n";
}

// Words for the rows whose count comes from a constant: script and shown text take the same
// number, so they cannot drift apart.
std::string values(int n) { return "the chunk returns " + std::to_string(n) + " values"; }

}  // namespace

const std::vector<Return> &add_returns() {
  static const std::vector<Return> rows = {
      {"HalfRoundsToEven", "25.5", "26", "a half goes to the even neighbour"},
      {"HalfRoundsToEvenBelow", "24.5", "24", ""},
      {"NegativeHalfRoundsToEven", "-2.5", "-2", ""},
      {"BelowAHalf", "25.4", "25", ""},
      {"WithinA4096thOfHalfCountsAsHalf", "25.4998", "26",
       "within 1/" + std::to_string(kHalfBand) + " of a half counts as the half"},
      {"WithinA4096thAboveHalf", "24.5002", "24", ""},
      {"BeyondA4096thOfHalf", "25.4997", "25", ""},
      {"NumericString", "\"25\"", "25", "a string that the library converts to a number"},
      {"NonNumericString", "\"12abc\"", "0", "not this one: letters follow the number"},
      {"WrapsModulo2To32", "1e10", "1410065408", "10^10 modulo 2^32"},
      {"Nil", "nil", "0", ""},
      {"Boolean", "true", "0", ""},
      {"Table", "{}", "0", ""},
      {"NaN", "0/0", "0", ""},
      {"Infinity", "1/0", "0", ""},
  };
  return rows;
}

const std::vector<ScriptCase> &sumhost_cases() {
  static const std::vector<ScriptCase> rows = [] {
    std::vector<ScriptCase> t = {
        {"Sum", kAddScript, sum("25"), "", 0},
        ScriptCase("ShippedExample", "", read_file(EXAMPLES_DIR "/sumhost.out"), "", 0)
            .from(Fixture::kExample),
        ScriptCase("PrecompiledChunk", kAddScript, sum("25"), "", 0).from(Fixture::kCompiled),
        {"ShebangLineRuns", "#!/usr/bin/env lua\nfunction add(a, b) return a + b end", sum("25"),
         "", 0},
        {"ShebangLineKeepsLineNumbers",
         "#!/usr/bin/env lua\nfunction add(a, b)\n  error('boom')\nend", "",
         panic_line("add.lua:3: boom"), 1},
        ScriptCase("ArgumentsAndInputAreIgnored", kAddScript, sum("25"), "", 0)
            .given("typed ahead\nmore\n")
            .with_args({"other.lua", "-x"}),
        ScriptCase("EndOfInputEndsTheWait", kAddScript, sum("25"), "", 0).given(""),
        ScriptCase("InputClosed", kAddScript, sum("25"), "", 0).given("").without_input(),
        ScriptCase("ScriptReadsAllInput",
                   "local all = io.read('*a')\nfunction add() return #all end", sum("8"), "", 0)
            .given("abc\ndef\n"),

        // What add returns beyond add_returns(), and how it becomes an int
        // (the rule itself is proven on number_to_int).
        {"ArgumentOrder", "function add(a, b) return a - b end", sum("-5"), "", 0},
        // Numbers, exactly 10 and 15: %.17g shows every digit a double holds.
        {"ArgumentsAreNumbers",
         "function add(a, b)\n  print(type(a), type(b), string.format('%.17g %.17g', a, b))\n"
         "  return a + b\nend",
         "number\tnumber\t10 15\n" + sum("25"), "", 0},
        {"ReturnsNothing", "function add() end", sum("0"), "", 0},
        // The nil that lua_call makes up lies above the chunk's own result.
        {"ReturnsNothingAboveAChunkResult", "function add() end\nreturn 7", sum("0"), "", 0},
        {"ExtraResultsIgnored", "function add(a, b) return a + b, 99, 'x' end", sum("25"), "", 0},
        {"CallableTable",
         "add = setmetatable({}, {__call = function(self, a, b) return a * b end})", sum("150"), "",
         0},
        // The metamethod is called only when it is a function itself.
        {"CallMetamethodIsACallableTable",
         "local f = setmetatable({}, {__call = function() return 1 end})\n"
         "add = setmetatable({}, {__call = f})",
         "", panic_line("attempt to call a table value"), 1},

        // Output, and the order of the steps.
        {"OutputInOrder",
         "print('loading')\nfunction add(a, b)\n  io.write('adding ', a, ' and ', b, '\\n')\n"
         "  return a + b\nend\nprint('loaded')",
         "loading\nloaded\nadding 10 and 15\n" + sum("25"), "", 0},
        // io.write follows the default output that io.output sets; print does not.
        {"WriteFollowsTheDefaultOutput",
         kAddScript + std::string("io.output(io.stderr)\nio.write('written\\n')\nprint('printed')"),
         "printed\n" + sum("25"), "written\n", 0},
        // A finalizer runs when the state closes: after the sum line, before
        // the prompt.
        {"StateClosedBeforePrompt",
         kAddScript + std::string("keep = newproxy(true)\n"
                                  "getmetatable(keep).__gc = function() print('closed') end"),
         sum("25") + "closed\n", "", 0},
        // A value collected while the script runs is finalized then.
        {"CollectedBeforeTheSumLine",
         kAddScript + std::string("do\n  local p = newproxy(true)\n"
                                  "  getmetatable(p).__gc = function() print('collected') end\n"
                                  "end\ncollectgarbage()"),
         "collected\n" + sum("25"), "", 0},
        // Garbage not yet collected is finalized when the state closes too.
        {"GarbageFinalizedWhenTheStateCloses",
         kAddScript + std::string("collectgarbage('stop')\ndo\n  local p = newproxy(true)\n"
                                  "  getmetatable(p).__gc = function() print('garbage') end\n"
                                  "end"),
         sum("25") + "garbage\n", "", 0},
        // Only a userdata is finalized: a table's __gc never runs, whether
        // the table is collected or still alive when the state closes.
        {"TableFinalizerNeverRuns",
         kAddScript + std::string("keep = setmetatable({}, {__gc = function() print('kept') end})\n"
                                  "setmetatable({}, {__gc = function() print('collected') end})\n"
                                  "collectgarbage()"),
         sum("25"), "", 0},
        // os.exit ends the process at once, with the status as Linux
        // passes it on, modulo 256: no sum line, no prompt, and the state
        // is not closed, so no finalizer runs.
        {"ExitStatusModulo256",
         "keep = newproxy(true)\ngetmetatable(keep).__gc = function() print('closed') end\n"
         "print('bye')\nos.exit(259)\n" +
             std::string(kAddScript),
         "bye\n", "", 3},
        {"LargeScript",
         repeated("x = (x or 0) + 1\n", 200000) +
             "function add(a, b) return a + b + x - 200000 end",
         sum("25"), "", 0},

        // Without a working add, the call panics.
        ScriptCase("ScriptMissing", "", "", kNoAdd, 1).from(Fixture::kNone).shown("no `add.lua`"),
        ScriptCase("EmptyScript", "", "", kNoAdd, 1).shown("an empty file"),
        ScriptCase("Directory", "", "", kNoAdd, 1).from(Fixture::kDirectory).shown("a folder"),
        ScriptCase("RandomBytes", random_bytes(), "", kNoAdd, 1).shown("random bytes"),
        ScriptCase("SyntaxError", "function add(a, b) return a + end", "", kNoAdd, 1)
            .shown("a syntax error"),
        ScriptCase("TruncatedChunk", kAddScript, "", kNoAdd, 1)
            .from(Fixture::kTruncated)
            .shown("a precompiled chunk cut short"),
        ScriptCase("ChunkOfOtherVersion", kAddScript, "", kNoAdd, 1)
            .from(Fixture::kBadVersion)
            .shown("a precompiled chunk whose header names another version"),
        ScriptCase("ChunkWithBadCode", kAddScript, "", kNoAdd, 1)
            .from(Fixture::kBadOpcode)
            .shown("a precompiled chunk whose first instruction is invalid"),
        ScriptCase("ErrorBeforeAdd", "error('early')\nfunction add(a, b) return a + b end", "",
                   kNoAdd, 1)
            .shown("an error before `add` is defined"),
        ScriptCase("NoAddDefined", "function plus(a, b) return a + b end", "", kNoAdd, 1)
            .shown("no global `add`"),
        ScriptCase("AddNotCallable", "add = 5", "", panic_line("attempt to call a number value"), 1)
            .shown("`add = 5`"),
        ScriptCase("AddIsAString", "add = 'x'", "", panic_line("attempt to call a string value"), 1)
            .shown("`add = 'x'`"),
        ScriptCase("AddIsATable", "add = {}", "", panic_line("attempt to call a table value"), 1)
            .shown("`add = {}` (a table with no `__call`)"),
        ScriptCase("AddRaises", "function add(a, b)\n  error('no adding today')\nend", "",
                   panic_line("add.lua:2: no adding today"), 1)
            .shown("`add` calls `error('no adding today')` on line 2"),
        {"AddRaisesAtLevelZero", "function add() error('plain', 0) end", "", panic_line("plain"),
         1},
        {"AddArithmeticError", "function add(a, b)\n\n  return a + nil\nend", "",
         panic_line("add.lua:3: attempt to perform arithmetic on a nil value"), 1},
        {"ErrorValueNumber", "function add() error(4.25, 0) end", "", panic_line("4.25"), 1},
        {"ErrorNumberGetsPosition", "function add() error(42) end", "", panic_line("add.lua:1: 42"),
         1},
        ScriptCase("ErrorValueNotAStringOrNumber", "function add() error({}) end", "",
                   panic_line("(null)"), 1)
            .shown("`add` raises a table: `error({})`"),
        ScriptCase("ErrorValueNil", "function add() error(nil) end", "", panic_line("(null)"), 1)
            .shown("`error(nil)`"),
        ScriptCase("ErrorValueBoolean", "function add() error(true) end", "", panic_line("(null)"),
                   1)
            .shown("`error(true)`"),
        ScriptCase("ErrorMessageOfTwoLines", "function add() error('two\\nlines', 0) end", "",
                   panic_line("two\nlines"), 1)
            .shown("`add` raises `error('two\\nlines', 0)`"),
        ScriptCase("RecursionInAdd", "function add(a, b) return 1 + add(a, b) end", "",
                   panic_line("add.lua:1: stack overflow"), 1)
            .shown("`add` calls itself without end"),
        ScriptCase("RecursionThroughC",
                   "function add()\n  local t = setmetatable({}, {__index = function(t, k) return "
                   "t[k] end})\n  return t.x\nend",
                   "", panic_line("add.lua:2: C stack overflow"), 1)
            .shown("`add` recurses through an `__index` function"),
        ScriptCase(
            "MemoryInAdd",
            "print('start')\nfunction add() local t = {} for i = 1, 2^40 do t[i] = i end end",
            "start\n", panic_line("not enough memory"), 1)
            .with_memory_limit()
            .shown("`print('start')`, then an `add` that fills memory"),
        {"OutputBeforePanicAppears",
         "print('defined')\nfunction add()\n  io.write('called\\n')\n  error('x', 0)\nend",
         "defined\ncalled\n", panic_line("x"), 1},
        // The panic does not close the state: a userdata still alive is not
        // finalized.
        {"PanicRunsNoFinalizer",
         "print('defined')\nkept = newproxy(true)\n"
         "getmetatable(kept).__gc = function() print('finalized') end\n"
         "function add() error('x', 0) end",
         "defined\n", panic_line("x"), 1},

        // Errors in the script are silent; once add is defined, it is called.
        ScriptCase("ErrorAfterDefiningAddIsSilent", kAddScript + std::string("error('late')"),
                   sum("25"), "", 0)
            .shown("an error after `add` is defined"),
        // Lua-to-Lua recursion ends when the call records are all in use:
        // the host's, the chunk's and pcall's take three, and f the others.
        {"RecursionEndsAtTheCallRecords",
         "local n = 0\nlocal function f() n = n + 1 return 1 + f() end\npcall(f)\n"
         "function add() return n end",
         sum(std::to_string(kCallRecords - 3)), "", 0},
        {"RecursionInScript",
         kAddScript + std::string("local function f() return 1 + f() end\nf()\n"), sum("25"), "",
         0},
        ScriptCase("MemoryInScript",
                   kAddScript + std::string("local s = 'x' while true do s = s .. s end\n"),
                   sum("25"), "", 0)
            .with_memory_limit(),

        // What the chunk leaves on the stack below add: the host's frame
        // starts with 20 free slots, and the results take them first; from
        // 18 on, call_add must ask lua_checkstack for room, which grows a
        // frame to 8000 values at most, counted from its base.
        {"ChunkReturns17", returning(kFreeSlots - kCallSlots), sum("25"), "", 0},
        {"ChunkReturns18", returning(kFreeSlots - kCallSlots + 1), sum("25"), "", 0},
        {"ChunkReturns25", returning(25), sum("25"), "", 0},
        {"ChunkReturns5000", returning(5000), sum("25"), "", 0},
        ScriptCase("ChunkLeavesJustRoomForTheCall", returning(kMostChunkResults), sum("25"), "", 0)
            .shown(values(kMostChunkResults)),
        ScriptCase("ChunkLeavesTooLittleRoom", returning(kMostChunkResults + 1), "", kNoRoom, 1)
            .shown(values(kMostChunkResults + 1)),
        // 7999: the most that one unpack of a table alone can push.
        ScriptCase("ChunkReturnsAllOneUnpackCan", returning(kMostUnpackOfATable), "", kNoRoom, 1)
            .shown(std::to_string(kMostUnpackOfATable)),
        // The frame holds them all; lua_checkstack only will not grow it.
        ScriptCase("ChunkLeavesMoreThanCheckstackGrants", returning_beyond(1, 109), "", kNoRoom, 1)
            .shown("8099"),
        ScriptCase("ChunkLeavesThousandsMore", returning_beyond(20, 100), "", kNoRoom, 1)
            .shown("9990"),
    };
    for (const Return &r : add_returns())
      t.emplace_back(r.name, "function add() return " + r.lua + " end", sum(r.sum), "", 0);
    return t;
  }();
  return rows;
}

namespace {

// How print shows a NaN here, as the platform's row says.
ScriptCase prints_nan(const char *name) {
  const PlatformRow *row = this_platform();
  ScriptCase c(name, "print(average())", std::string(row ? row->nan : "") + "\t0\n", "", 0);
  return row ? c : c.skipped(no_platform_row());
}

// A failed read of standard output, a pipe's end for writing here, sets
// its error indicator: the line and status 1 come, with no output lost,
// neither what was buffered before the read nor what follows it.
ScriptCase reads_standard_output() {
  ScriptCase c("ReadOfStandardOutputSetsItsError",
               "print('before')\nprint(io.stdout:read() == nil)", "before\ntrue\n", "", 0);
  if (kWindowsTarget) return c;  // under Wine the read sets no error
  c.out += kPrompt;
  c.err = "meanhost: cannot write to standard output\n";
  c.status = 1;
  return c;
}

}  // namespace

const std::vector<ScriptCase> &meanhost_cases() {
  // What the io library reports when standard input is closed.
  static const std::string closed_input =
      kWindowsTarget ? "Invalid argument\t22" : "Bad file descriptor\t9";
  static const std::string prints_mean = "print(average(1, 2))\n";
  static const std::vector<ScriptCase> rows = {
      ScriptCase("ShippedExample", "", read_file(EXAMPLES_DIR "/meanhost.out"), "", 0)
          .from(Fixture::kExample),
      {"PrintsResults", "print(average(10, 20, 30, 40, 50))", "30\t150\n", "", 0},
      {"ThreeArguments", "print(average(10, 20, 30))", "20\t60\n", "", 0},
      {"FirstResultOnly", "print((average(1, 2)))", "1.5\n", "", 0},
      {"MixedArguments", "print(average(1, '2', 'x'))", "1\t3\n", "", 0},
      // The library reads a string with strtod, up to its first zero byte,
      // spaces around it allowed, or as a hexadecimal integer.
      {"StringsAsTheLibraryReadsThem", "print(average(' 0x10 ', '5\\0abc'))", "10.5\t21\n", "", 0},
      {"Fractions", "print(average(0.5, 1.25, '2.75', -0.125))", "1.09375\t4.375\n", "", 0},
      prints_nan("NoArgumentsPrintNaN"),
      {"InsideACoroutine", "print(coroutine.wrap(function() return average(4, nil) end)())",
       "2\t4\n", "", 0},
      {"StateClosedBeforePrompt",
       "keep = newproxy(true)\ngetmetatable(keep).__gc = function() print('closed') end",
       "closed\n", "", 0},
      {"LargeScript",
       "s = 0\n" + repeated("s = s + select(2, average(1, 2, 3))\n", 100000) + "print(s)",
       "600000\n", "", 0},
      ScriptCase("ArgumentsAreIgnored", prints_mean, "1.5\t3\n", "", 0)
          .with_args({"other.lua", "-x"}),

      // What the script reads comes from the same input as the prompt's key.
      ScriptCase("ReadsALine", "local l = io.read('*l')\nprint('got ' .. l)", "got hello\n", "", 0)
          .given("hello\n\n"),
      ScriptCase("ReadsAllInput", "local s = io.read('*a')\nio.write(#s, '\\n')", "8\n", "", 0)
          .given("abc\ndef\n"),
      ScriptCase("ReadsPastEndOfInput", "print(io.read('*l'))", "nil\n", "", 0).given(""),
      ScriptCase("InputClosed", "print(io.read('*l'))", "nil\t" + closed_input + "\n", "", 0)
          .given("")
          .without_input(),
      reads_standard_output(),

      // Every error in the script is silent; the prompt always comes.
      ScriptCase("ScriptMissing", "", "", "", 0).from(Fixture::kNone).shown("no `avg.lua`"),
      ScriptCase("EmptyScript", "", "", "", 0).shown("an empty file"),
      ScriptCase("Directory", "", "", "", 0).from(Fixture::kDirectory).shown("a folder"),
      ScriptCase("RandomBytes", random_bytes(), "", "", 0).shown("random bytes"),
      ScriptCase("SyntaxError", "print('never')\nlocal = 1", "", "", 0)
          .shown("a syntax error (nothing runs)"),
      ScriptCase("TruncatedChunk", prints_mean, "", "", 0)
          .from(Fixture::kTruncated)
          .shown("a precompiled chunk cut short"),
      ScriptCase("ChunkOfOtherVersion", prints_mean, "", "", 0)
          .from(Fixture::kBadVersion)
          .shown("a precompiled chunk whose header names another version"),
      ScriptCase("ChunkWithBadCode", prints_mean, "", "", 0)
          .from(Fixture::kBadOpcode)
          .shown("a precompiled chunk whose first instruction is invalid"),
      ScriptCase("RuntimeErrorAfterOutput", "print('before')\nerror('stop')\nprint('after')",
                 "before\n", "", 0)
          .shown("`print('before')`, then `error('stop')`"),
      {"ErrorAroundAverage", "io.write('a ')\nprint(average(1) + nil)", "a ", "", 0},
      ScriptCase("ErrorValueNotAString", "print('x')\nerror({})", "x\n", "", 0)
          .shown("`print('x')`, then `error({})`"),
      ScriptCase("Recursion",
                 "print('a')\nlocal function f(n) return average(n, f(n + 1)) end\nf(1)", "a\n", "",
                 0)
          .shown("`print('a')`, then recursion without end"),
      ScriptCase("Memory",
                 "print('start')\nlocal s = 'x' while true do s = s .. s end\nprint('never')",
                 "start\n", "", 0)
          .with_memory_limit()
          .shown("`print('start')`, then a loop that fills memory"),
      // os.exit ends the process at once: no prompt, the state not closed.
      ScriptCase("ExitStatusFromTheScript", "print('bye')\nos.exit(3)\nprint('never')", "bye\n", "",
                 3)
          .shown("`print('bye')`, then `os.exit(3)`"),
  };
  return rows;
}

// Returns a reference into the table, so pass one that outlives the result, not a temporary. The
// search is linear and takes the first row of that name.
const ScriptCase &case_named(const std::vector<ScriptCase> &table, const std::string &name) {
  for (const ScriptCase &c : table)
    if (name == c.name) return c;
  throw std::out_of_range("no case named " + name);
}

// Joins the copies with nothing between them, so a caller that wants lines puts the line end in
// the text; returning_beyond relies on this to nest its calls. Zero times gives an empty string.
std::string repeated(const std::string &line, int times) {
  std::string s;
  // Reserving avoids repeated regrowth for the large scripts, about 3.4 million bytes for 200000
  // lines of 17. times must not be negative: the cast would turn it into an enormous size.
  s.reserve(line.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) s += line;
  return s;
}

std::string random_bytes() {
  // The seed is fixed and the C++ standard defines the generator's sequence, so each run and
  // platform gets the same bytes and a failure can be repeated.
  std::mt19937 gen(12345);
  std::string s(4096, '\0');
  for (char &c : s) c = static_cast<char>(gen() & 0xff);
  // Lua's file loader skips a first line that starts with '#' and takes a leading escape byte for
  // a precompiled chunk. A letter in front makes sure that the bytes are read as source text.
  s[0] = 'r';
  return s;
}
