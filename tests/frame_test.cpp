// The host frame and call_add on a real interpreter state.
#include "frame.h"

#include <gtest/gtest.h>

#include <string>

#include "sum.h"
#include "temp_dir.h"

namespace {

// Gives each test a fresh interpreter in the global L, with an empty stack, and closes it
// afterwards. The tests load chunks through run() and then inspect L's stack directly.
class Frame : public testing::Test {
 protected:
  void SetUp() override { open_interpreter(); }
  void TearDown() override { close_interpreter(); }

  // The folder lives only while the chunk loads: a test that panics later
  // ends the process without running destructors, and would leave it behind.
  static void run(const std::string &source) {
    TempDir dir;
    dir.write("chunk.lua", source);
    run_script_file(dir.file("chunk.lua").c_str());
  }

  // lua_tostring turns a number into a string in its stack slot, so check a number's type before
  // calling this. For nil or a table it returns null, from which no std::string may be built.
  std::string string_at(int index) {
    const char *s = lua_tostring(L, index);
    return s ? s : "(not a string)";
  }
};

TEST_F(Frame, OpensEveryStandardLibrary) {
  for (const char *lib : {"coroutine", "package", "table", "io", "os", "string", "math", "debug"}) {
    lua_getfield(L, LUA_GLOBALSINDEX, lib);
    EXPECT_TRUE(lua_istable(L, -1)) << lib;
    lua_settop(L, 0);
  }
  // The base library's functions are globals themselves, so print stands in for it.
  lua_getfield(L, LUA_GLOBALSINDEX, "print");
  EXPECT_TRUE(lua_isfunction(L, -1));
}

// The nil at the end must count as a result too, hence three slots.
TEST_F(Frame, ChunkResultsStayOnTheStack) {
  run("x = 1\nreturn 'a', 2, nil");
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(string_at(1), "a");
  EXPECT_EQ(lua_tonumber(L, 2), 2);
  EXPECT_TRUE(lua_isnil(L, 3));
}

TEST_F(Frame, ChunkWithoutReturnLeavesNothing) {
  run("y = 2");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Frame, FailuresLeaveOneMessage) {
  struct {
    const char *source;
    const char *message;
  } cases[] = {
      {"done = true\nx = = 1", "chunk.lua:2: unexpected symbol near '='"},
      {"done = true\nerror('stop')", "chunk.lua:2: stop"},
      {"done = true\nlocal t = nil\nreturn t.x",
       "chunk.lua:3: attempt to index local 't' (a nil value)"},
  };
  // Clearing done keeps the true set by one case from being seen in the next.
  for (const auto &c : cases) {
    lua_settop(L, 0);
    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "done");
    run(c.source);
    ASSERT_EQ(lua_gettop(L), 1) << c.source;
    std::string msg = string_at(1);
    std::string want = c.message;
    // Only the end is compared, as the message starts with the temporary folder's path. This check
    // also keeps the subtraction below from wrapping.
    ASSERT_GE(msg.size(), want.size()) << msg;
    EXPECT_EQ(msg.substr(msg.size() - want.size()), want) << msg;
    // A chunk that failed to load did not run; one that failed while running
    // keeps what it did before the error.
    lua_getfield(L, LUA_GLOBALSINDEX, "done");
    EXPECT_EQ(lua_toboolean(L, -1), want.find("unexpected") == std::string::npos) << c.source;
  }
}

// The temporary folder lives until the call returns, so only the file is missing.
TEST_F(Frame, MissingFileLeavesMessageAndRunsNothing) {
  run_script_file(TempDir().file("absent.lua").c_str());
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_NE(string_at(1).find("cannot open"), std::string::npos) << string_at(1);
}

// Swapped arguments would give 1510 instead of 10 * 100 + 15 = 1015. The second result, 'extra',
// must be dropped as well.
TEST_F(Frame, CallAddPassesArgumentsInOrderAndBalancesTheStack) {
  run("function add(a, b) return a * 100 + b, 'extra' end");
  lua_pushstring(L, "left below by a failed load");
  int top = lua_gettop(L);
  EXPECT_EQ(call_add(10, 15), 1015);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(call_add(-3, 7), -293);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_EQ(string_at(-1), "left below by a failed load");
}

TEST_F(Frame, CallAddWidensIntsExactly) {
  run("function add(a, b) return a == 2147483647 and b == -2147483648 and 1 or 0 end");
  // The lowest int is written as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(call_add(2147483647, -2147483647 - 1), 1);
}

// Outside the fixture, so that the interpreter is opened only in the child process that dies. The
// anchors demand that the panic line is all it writes to standard error.
TEST(FrameDeath, CallAddWithoutAddPanics) {
  EXPECT_EXIT(
      {
        open_interpreter();
        call_add(10, 15);
      },
      testing::ExitedWithCode(1),
      "^PANIC: unprotected error in call to Lua API \\(attempt to call a nil value\\)\n$");
}

}  // namespace
