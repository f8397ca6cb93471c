// average on a real interpreter state, called the way scripts call it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frame.h"
#include "mean.h"

namespace {

class Average : public testing::Test {
 protected:
  void SetUp() override {
    open_interpreter();
    register_average();
  }
  void TearDown() override { close_interpreter(); }

  // Calls average on the values of a Lua expression list; returns the
  // number of results it left.
  int call_with(const std::string &args) {
    lua_settop(L, 0);
    lua_pushcfunction(L, average);
    std::string chunk = "return " + args;
    EXPECT_EQ(luaL_loadstring(L, chunk.c_str()), 0) << args;
    EXPECT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << args;
    int nargs = lua_gettop(L) - 1;
    EXPECT_EQ(lua_pcall(L, nargs, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
    return lua_gettop(L);
  }

  // Runs a chunk and returns its results as "a,b".
  std::string run(const char *source) {
    lua_settop(L, 0);
    if (luaL_dostring(L, source) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string out;
    for (int i = 1; i <= lua_gettop(L); i++) {
      lua_getglobal(L, "tostring");
      lua_pushvalue(L, i);
      lua_call(L, 1, 1);
      out += (i > 1 ? "," : "") + std::string(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    return out;
  }
};

TEST_F(Average, ReturnsAverageThenSum) {
  struct {
    const char *args;
    double mean, sum;
  } cases[] = {
      {"10, 20, 30, 40, 50", 30, 150},
      {"4", 4, 4},
      {"1, '2', 'x'", 1, 3},  // a non-number is an argument worth 0
      {"1, 2", 1.5, 3},
      {"4, nil", 2, 4},
      {"'12abc', 6", 3, 6},  // a string must read as a number as a whole
      {"' 0x10 ', true, {}, print", 4, 16},
      {"-1.5, 0.25", -0.625, -1.25},
      {"0.5, '0.25', 2.5, 0.75", 1, 4},      // read as doubles, not as integers
      {"1e308, 1e308", INFINITY, INFINITY},  // the total overflows; no error
  };
  for (const auto &c : cases) {
    ASSERT_EQ(call_with(c.args), 2) << c.args;
    EXPECT_EQ(lua_type(L, 1), LUA_TNUMBER) << c.args;
    EXPECT_EQ(lua_tonumber(L, 1), c.mean) << c.args;
    EXPECT_EQ(lua_tonumber(L, 2), c.sum) << c.args;
  }
}

TEST_F(Average, NoArgumentsGiveNaNAndZero) {
  ASSERT_EQ(call_with(""), 2);
  double mean = lua_tonumber(L, 1);
  EXPECT_TRUE(std::isnan(mean));
  EXPECT_EQ(lua_tonumber(L, 2), 0.0);
  EXPECT_EQ(run("local m, s = average() return m ~= m, s"), "true,0");
}

TEST_F(Average, ThousandsOfArguments) {
  // 1, 2, ..., 7000 as separate arguments
  EXPECT_EQ(run("local t = {} for i = 1, 7000 do t[i] = i end\n"
                "return average(unpack(t))"),
            "3500.5,24503500");
}

TEST_F(Average, KeepsTheTotalAsADouble) {
  // 2^53 + 1 is not a double: each addition rounds, in order.
  EXPECT_EQ(run("return select(2, average(2^53, 1, 1)) == 2^53"), "true");
}

TEST_F(Average, WorksOnTheCallingCoroutine) {
  // Values on the main stack must not leak into a call made from a coroutine.
  lua_settop(L, 0);
  EXPECT_EQ(run("local main = 'x'\n"
                "local co = coroutine.wrap(function(a) return average(a, 20, 30, 40, 50) end)\n"
                "return co(10)"),
            "30,150");
  EXPECT_EQ(run("local co = coroutine.create(function(...)\n"
                "  local m, s = average(...)\n"
                "  local m2, s2 = average(coroutine.yield(m))\n"
                "  return m2, s2, s\n"
                "end)\n"
                "local _, first = coroutine.resume(co, 1, 2)\n"
                "local _, m2, s2, s = coroutine.resume(co, 4)\n"
                "return first, m2, s2, s"),
            "1.5,4,4,3");
}

}  // namespace
