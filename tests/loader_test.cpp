// What the library's loader of precompiled chunks (lundump.c) refuses, and
// why, as luaL_loadbuffer reports it on a real state. The hosts leave these
// messages unread; here each reason is seen. The chunks are written field
// by field in the format lundump.c reads, behind the header the library
// writes for its own chunks, so that they hold its sizes and byte order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <lua.hpp>
#include <string>
#include <vector>

namespace {

// Instructions as lopcodes.h encodes them: the opcode in the low 6 bits,
// A in the next 8, then C in 9 and B in 9 (or Bx in 18).
constexpr uint32_t kLoadk = 1;
constexpr uint32_t kReturn = 30;
constexpr uint32_t kNoOpcode = 63;  // lopcodes.h has 38
uint32_t instruction(uint32_t op, uint32_t a, uint32_t b) { return op | a << 6 | b << 23; }

// A function of a chunk, with no debug information.
struct Function {
  std::vector<uint32_t> code = {instruction(kReturn, 0, 1)};
  std::vector<int> constant_types;  // each a number's, LUA_TNUMBER, or another tag
  std::vector<lua_Number> numbers;  // one for each constant
  std::vector<Function> nested;
  bool negative_code_count = false;
  int linedefined = 0;
  std::vector<int64_t> lines;  // the table of lines: none, or one for each instruction
};

int dump_into(lua_State *, const void *p, size_t size, void *to) {
  static_cast<std::string *>(to)->append(static_cast<const char *>(p), size);
  return 0;
}

class Loader : public testing::Test {
 protected:
  void SetUp() override {
    s = luaL_newstate();
    luaL_openlibs(s);
    // luaU_header's 12 bytes, as the library dumps a chunk.
    ASSERT_EQ(luaL_loadstring(s, "return 1"), 0);
    std::string dumped;
    ASSERT_EQ(lua_dump(s, dump_into, &dumped), 0);
    lua_settop(s, 0);
    header = dumped.substr(0, 12);
    ASSERT_EQ(header.substr(0, 4), LUA_SIGNATURE);
  }
  void TearDown() override { lua_close(s); }

  // n in the chunk's byte order, in size bytes.
  void put(std::string &out, uint64_t n, size_t size) const {
    bool little = header.at(6) == 1;
    for (size_t i = 0; i < size; ++i) {
      size_t shift = 8 * (little ? i : size - 1 - i);
      out += static_cast<char>(shift < 64 ? n >> shift & 0xff : 0);
    }
  }
  size_t size_of(size_t at) const { return static_cast<unsigned char>(header.at(at)); }
  void put_int(std::string &out, int64_t n) const {
    put(out, static_cast<uint64_t>(n), size_of(7));
  }

  // LoadFunction's fields, in its order.
  void put_function(std::string &out, const Function &f) const {
    put(out, 0, size_of(8));  // no source name: the loader gives "=?"
    put_int(out, f.linedefined);
    put_int(out, 0);                 // lastlinedefined
    out += std::string{0, 0, 2, 2};  // nups, numparams, is_vararg, maxstacksize
    put_int(out, f.negative_code_count ? -1 : static_cast<int64_t>(f.code.size()));
    for (uint32_t i : f.code) put(out, i, size_of(9));
    put_int(out, static_cast<int64_t>(f.constant_types.size()));
    for (size_t i = 0; i < f.constant_types.size(); ++i) {
      out += static_cast<char>(f.constant_types[i]);
      std::string number(sizeof(lua_Number), '\0');
      std::memcpy(&number[0], &f.numbers[i], sizeof(lua_Number));
      if (f.constant_types[i] == LUA_TNUMBER) out += number;
    }
    put_int(out, static_cast<int64_t>(f.nested.size()));
    for (const Function &n : f.nested) put_function(out, n);
    put_int(out, static_cast<int64_t>(f.lines.size()));
    for (int64_t line : f.lines) put_int(out, line);       // read as ints, sizeof int each
    for (int list = 0; list < 2; ++list) put_int(out, 0);  // locals, upvalues
  }

  std::string chunk(const Function &f) const {
    std::string out = header;
    put_function(out, f);
    return out;
  }

  // The loader's message, or "loaded".
  std::string load(const std::string &bytes) {
    lua_settop(s, 0);
    if (luaL_loadbuffer(s, bytes.data(), bytes.size(), "chunk") == 0) return "loaded";
    const char *message = lua_tostring(s, -1);
    return message ? message : "(no message)";
  }

  // A function nested depth levels deep in the main one.
  static Function nested(int depth) {
    Function f;
    if (depth > 0) f.nested.push_back(nested(depth - 1));
    return f;
  }

  lua_State *s = nullptr;
  std::string header;
};

// "return 25", as the writer writes it: the control for every row below.
Function returning_25() {
  Function f;
  f.code = {instruction(kLoadk, 0, 0), instruction(kReturn, 0, 2), instruction(kReturn, 0, 1)};
  f.constant_types = {LUA_TNUMBER};
  f.numbers = {25};
  return f;
}

TEST_F(Loader, WrittenChunkLoadsAndRuns) {
  ASSERT_EQ(load(chunk(returning_25())), "loaded");
  ASSERT_EQ(lua_pcall(s, 0, 1, 0), 0) << lua_tostring(s, -1);
  EXPECT_EQ(lua_tonumber(s, -1), 25);
}

// LoadInt checks counts and the line of definition; the entries of the
// table of lines are read by LoadVector (lundump.c:143), unchecked.
TEST_F(Loader, TakesANegativeEntryOfTheTableOfLines) {
  Function f = returning_25();
  f.lines = {-7, 1, 1};
  ASSERT_EQ(load(chunk(f)), "loaded");
  ASSERT_EQ(lua_pcall(s, 0, 1, 0), 0) << lua_tostring(s, -1);
  EXPECT_EQ(lua_tonumber(s, -1), 25);
}

TEST_F(Loader, RefusesAChunkWithItsReason) {
  struct Row {
    const char *what;
    std::function<std::string()> bytes;
    const char *reason;
  };
  const Row rows[] = {
      {"cut short by one byte",
       [&] {
         std::string c = chunk(returning_25());
         return c.substr(0, c.size() - 1);
       },
       "unexpected end"},
      {"header naming version 5.2",
       [&] {
         std::string c = chunk(returning_25());
         c[4] = 0x52;
         return c;
       },
       "bad header"},
      {"negative count of instructions",
       [&] {
         Function f;
         f.negative_code_count = true;
         return chunk(f);
       },
       "bad integer"},
      {"negative line of definition",
       [&] {
         Function f = returning_25();
         f.linedefined = -1;
         return chunk(f);
       },
       "bad integer"},
      {"first instruction of no opcode",
       [&] {
         Function f = returning_25();
         f.code[0] = instruction(kNoOpcode, 0, 0);
         return chunk(f);
       },
       "bad code"},
      {"constant of no known type",
       [&] {
         Function f = returning_25();
         f.constant_types = {LUA_TTABLE};
         return chunk(f);
       },
       "bad constant"},
      {"functions nested one level deeper than LUAI_MAXCCALLS",
       [&] { return chunk(nested(LUAI_MAXCCALLS)); }, "code too deep"},
  };
  for (const Row &r : rows) {
    std::string want = std::string("chunk: ") + r.reason + " in precompiled chunk";
    EXPECT_EQ(load(r.bytes()), want) << r.what;
  }
}

// Loads the chunk of its argument, and returns "loaded" or the message.
int load_argument(lua_State *s) {
  size_t size;
  const char *bytes = lua_tolstring(s, 1, &size);
  if (luaL_loadbuffer(s, bytes, size, "chunk") == 0) lua_pushliteral(s, "loaded");
  return 1;
}

// The main function counts among the LUAI_MAXCCALLS levels of nesting, on
// top of the C calls already nested where the load is made: none at the
// host's own level, one inside a lua_call.
TEST_F(Loader, NestsFunctionsAsDeepAsTheCCallLimit) {
  EXPECT_EQ(load(chunk(nested(LUAI_MAXCCALLS - 1))), "loaded");
  for (int depth : {LUAI_MAXCCALLS - 2, LUAI_MAXCCALLS - 1}) {
    std::string c = chunk(nested(depth));
    lua_settop(s, 0);
    lua_pushcfunction(s, load_argument);
    lua_pushlstring(s, c.data(), c.size());
    lua_call(s, 1, 1);
    EXPECT_STREQ(lua_tostring(s, -1), depth == LUAI_MAXCCALLS - 2
                                          ? "loaded"
                                          : "chunk: code too deep in precompiled chunk")
        << depth;
  }
}

// A constant's value passes every check: changed in a chunk the library
// dumped, it loads and runs.
TEST_F(Loader, ChangedConstantLoadsAndRuns) {
  ASSERT_EQ(luaL_loadstring(s, "return 25"), 0);
  std::string c;
  ASSERT_EQ(lua_dump(s, dump_into, &c), 0);
  std::string was(sizeof(lua_Number), '\0'), now = was;
  lua_Number n = 25;
  std::memcpy(&was[0], &n, sizeof n);
  n = 26;
  std::memcpy(&now[0], &n, sizeof n);
  size_t at = c.find(was);
  ASSERT_NE(at, std::string::npos);
  c.replace(at, was.size(), now);
  ASSERT_EQ(load(c), "loaded");
  ASSERT_EQ(lua_pcall(s, 0, 1, 0), 0) << lua_tostring(s, -1);
  EXPECT_EQ(lua_tonumber(s, -1), 26);
}

}  // namespace
