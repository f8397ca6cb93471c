// Rules of the library that the docs teach beyond the stack's, each run on
// a real state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "platform.h"
#include "stack_rules.h"

namespace {

class Library : public testing::Test {
 protected:
  void SetUp() override {
    s = luaL_newstate();
    luaL_openlibs(s);
  }
  void TearDown() override { lua_close(s); }

  // Runs the chunk in the host's frame; its results stay there. On an error,
  // the message is the one result.
  bool run(const std::string &chunk) {
    lua_settop(s, 0);
    return luaL_loadstring(s, chunk.c_str()) == 0 && lua_pcall(s, 0, LUA_MULTRET, 0) == 0;
  }
  std::string string_at(int index) {
    const char *text = lua_tostring(s, index);
    return text ? text : "(not a string)";
  }

  lua_State *s = nullptr;
};

// Lua-to-Lua recursion ends when the call records are all in use: the
// host's, the chunk's and pcall's take three, f the others. The first
// overflow comes when the array would double past LUAI_MAXCALLS; the
// protected call that catches it shrinks the array to LUAI_MAXCALLS, which
// is where the later ones come.
TEST_F(Library, CallRecordsAtTheFirstOverflowAndAfter) {
  ASSERT_TRUE(
      run("local n\nlocal function f() n = n + 1 return 1 + f() end\n"
          "local levels = {}\n"
          "for i = 1, 3 do n = 0 pcall(f) levels[i] = n end\n"
          "return unpack(levels)"))
      << string_at(-1);
  ASSERT_EQ(lua_gettop(s), 3);
  EXPECT_EQ(lua_tointeger(s, 1), kCallRecords - 3);
  EXPECT_EQ(lua_tointeger(s, 2), kCallRecordsAfterAnOverflow - 3);
  EXPECT_EQ(lua_tointeger(s, 3), kCallRecordsAfterAnOverflow - 3);
}

// A tail call reuses its caller's record: such recursion never overflows.
TEST_F(Library, TailCallsReuseTheirRecord) {
  const std::string depth = std::to_string(5 * kCallRecordsAfterAnOverflow);
  ASSERT_TRUE(
      run("local function f(n) if n == 0 then return 'done' end return f(n - 1) end\n"
          "return f(" +
          depth + ")"))
      << string_at(-1);
  EXPECT_EQ(string_at(1), "done");
  EXPECT_FALSE(
      run("local function f(n) if n == 0 then return 'done' end return (f(n - 1)) end\n"
          "return f(" +
          depth + ")"));
  EXPECT_NE(string_at(1).find("stack overflow"), std::string::npos) << string_at(1);
}

// How the library reads 2^31 as an integer: lua_tointeger converts the
// double to lua_Integer (ptrdiff_t), and luaL_checkint narrows that to int,
// as select's index shows. What the conversion gives is the platform's
// fact, in its row of cmake/platforms.txt; the narrowing keeps the low 32
// bits, as gcc defines it.
TEST_F(Library, TwoToThe31AsAnInteger) {
  const PlatformRow *row = this_platform();
  if (!row) GTEST_SKIP() << no_platform_row();
  const long long expected = std::stoll(row->two_to_31);
  lua_pushnumber(s, 2147483648.0);
  EXPECT_EQ(static_cast<long long>(lua_tointeger(s, -1)), expected)
      << "the row of " << HOST_PLATFORM_KEY << " in cmake/platforms.txt";
  const long long narrowed = expected > INT32_MAX ? expected - 4294967296LL : expected;
  ASSERT_TRUE(run("return pcall(select, 2^31, 'x')"));
  if (narrowed < 0) {
    EXPECT_FALSE(lua_toboolean(s, 1));
    EXPECT_NE(string_at(2).find("index out of range"), std::string::npos) << string_at(2);
  } else {
    EXPECT_TRUE(lua_toboolean(s, 1));
    EXPECT_EQ(lua_gettop(s), 1);
  }
}

// match recurses only for ?, *, +, - and captures; a plain item loops, so a
// pattern of two million plain items matches (where "a?" items crash: see
// crash_test.cpp).
TEST_F(Library, PlainPatternItemsDoNotRecurse) {
  ASSERT_TRUE(run("local s = string.rep('a', 2000000)\nreturn string.gsub(s, s, '')"))
      << string_at(-1);
  EXPECT_EQ(string_at(1), "");
  EXPECT_EQ(lua_tointeger(s, 2), 1);
}

// luaL_argerror names the function as the call named it (lua_getinfo's
// "n"), or '?' where the call gave it no name; luaL_where puts the position
// of level 1 in front only where that is a Lua function with a line.
TEST_F(Library, ArgumentErrorNamesTheFunctionAsCalled) {
  lua_register(s, "average", [](lua_State *L) -> int {
    luaL_checknumber(L, 2);
    return 0;
  });
  const struct {
    const char *chunk, *message;
  } cases[] = {
      {"average(1, 'x')", "add.lua:1: bad argument #2 to 'average' (number expected, got string)"},
      {"local f = average\nf(1, 'x')",
       "add.lua:2: bad argument #2 to 'f' (number expected, got string)"},
      {"local ok, e = pcall(average, 1, 'x')\nerror(e, 0)",
       "bad argument #2 to '?' (number expected, got string)"},
  };
  for (const auto &c : cases) {
    lua_settop(s, 0);
    ASSERT_EQ(luaL_loadbuffer(s, c.chunk, std::strlen(c.chunk), "=add.lua"), 0) << string_at(-1);
    EXPECT_NE(lua_pcall(s, 0, 0, 0), 0) << c.chunk;
    EXPECT_EQ(string_at(-1), c.message) << c.chunk;
  }
}

}  // namespace
