// The library's stack rules that the README teaches, each run on a real
// state. Debian's build of the library checks nothing, so a frame's top is
// seen only in a library built with its API checks (./dev.sh apicheck):
// there a push past the top ends the process with an assertion, which the
// death tests below watch for. Elsewhere those probes prove that the
// library does not check, then skip, or see what it lets through.
#include "stack_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <lua.hpp>
#include <string>
#include <vector>

#include "build_kind.h"

namespace {

// The assertions of lapi.c that the probes expect.
const char kPushPastTheTop[] = "Assertion `L->top < L->ci->top' failed";
const char kIndexPastTheTop[] = "Assertion `idx <= L->ci->top - L->base' failed";
const char kNoRoomForResults[] = "Assertion `\\(nresults\\) == \\(-1\\)";

const char kNoChecks[] =
    "this library was built without its API checks (a push past the frame's top "
    "passed), so no frame's top can be seen here; ./dev.sh apicheck runs this probe";

void push_numbers(lua_State *s, int n) {
  for (int i = 1; i <= n; i++) lua_pushnumber(s, i);
}

// A chunk that returns n values: unpack's of the table alone (at most
// 7999, as unpack's own frame holds the table), and in front of them those
// of `extra` nested calls of a function that adds 100 values each, 1 to
// 100. The table's values follow on: with one call, index k holds k.
std::string returning(int n, int extra = 0) {
  std::string hundred;
  for (int i = 1; i <= 100; i++) hundred += std::to_string(i) + ", ";
  std::string calls, ends;
  for (int i = 0; i < extra; i++) {
    calls += "f(";
    ends += ")";
  }
  return "local t = {}\nfor i = 1, " + std::to_string(n) +
         " do t[i] = " + std::to_string(100 * extra) + " + i end\n" +
         "local function f(...) return " + hundred + "... end\n" + "return " + calls + "unpack(t)" +
         ends;
}

// Runs the chunk in the host's frame (the state's first), keeping all its
// results there, as run_script_file does; false if it failed.
bool leave_results(lua_State *s, const std::string &chunk) {
  return luaL_loadstring(s, chunk.c_str()) == 0 && lua_pcall(s, 0, LUA_MULTRET, 0) == 0;
}

// In a child: the host's frame holds `held` values, and then `pushes` more
// are pushed without asking for room.
void push_in_host_frame(int held, int pushes) {
  lua_State *s = luaL_newstate();
  luaL_openlibs(s);
  if (!leave_results(s, returning(held)) || lua_gettop(s) != held) std::exit(2);
  push_numbers(s, pushes);
  std::exit(0);
}

// Where the library does not check, a push past the frame's top passes.
bool library_checks() {
  if (kApiChecks) return true;
  EXPECT_EXIT(push_in_host_frame(0, kFreeSlots + 1), testing::ExitedWithCode(0), "")
      << "the library checks its API, but the build did not find its checks";
  return false;
}

// The headers' names for the numbers that the probes below measure.
TEST(StackRules, HeadersNameTheNumbers) {
  EXPECT_EQ(LUA_MINSTACK, kFreeSlots);
  EXPECT_EQ(LUAI_MAXCSTACK, kCheckstackLimit);
  EXPECT_EQ(LUAI_MAXCALLS, kCallRecordsAfterAnOverflow);
}

TEST(StackRules, HostFrameStartsWithTwentyFreeSlots) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  EXPECT_EXIT(push_in_host_frame(0, kFreeSlots), testing::ExitedWithCode(0), "");
  EXPECT_DEATH(push_in_host_frame(0, kFreeSlots + 1), kPushPastTheTop);
}

// A chunk's results count among the host frame's slots: 17 leave 3 free,
// 18 leave 2; more than 20 raise the frame's top to hold them, and leave none.
TEST(StackRules, ChunkResultsCountAmongTheTwenty) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  for (int held : {1, kFreeSlots - kCallSlots, kFreeSlots - kCallSlots + 1, kFreeSlots, 25}) {
    int free = held < kFreeSlots ? kFreeSlots - held : 0;
    EXPECT_EXIT(push_in_host_frame(held, free), testing::ExitedWithCode(0), "") << held;
    EXPECT_DEATH(push_in_host_frame(held, free + 1), kPushPastTheTop) << held;
  }
}

// In a child: the host's frame holds the most results that leave too few
// free slots for call_add, which pushes its three, asking for room first
// or not.
void push_for_the_call(bool ask) {
  lua_State *s = luaL_newstate();
  luaL_openlibs(s);
  if (!leave_results(s, returning(kFreeSlots - kCallSlots + 1))) std::exit(2);
  if (ask && !lua_checkstack(s, kCallSlots)) std::exit(3);
  push_numbers(s, kCallSlots);
  std::exit(0);
}

// With 18 results held, the host must ask lua_checkstack for its three
// slots, and is granted them.
TEST(StackRules, HostMustAskAfterEighteenResults) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  EXPECT_DEATH(push_for_the_call(false), kPushPastTheTop);
  EXPECT_EXIT(push_for_the_call(true), testing::ExitedWithCode(0), "");
}

// A C function that pushes as many values as its upvalue says.
int push_as_told(lua_State *s) {
  push_numbers(s, static_cast<int>(lua_tointeger(s, lua_upvalueindex(1))));
  return 0;
}

// In a child: a Lua chunk calls push_as_told with nargs arguments.
void call_from_lua(int nargs, int pushes) {
  lua_State *s = luaL_newstate();
  luaL_openlibs(s);
  const char *chunk =
      "local f, n = ...\nlocal t = {}\nfor i = 1, n do t[i] = i end\nf(unpack(t, 1, n))";
  if (luaL_loadstring(s, chunk) != 0) std::exit(2);
  lua_pushinteger(s, pushes);
  lua_pushcclosure(s, push_as_told, 1);
  lua_pushinteger(s, nargs);
  if (lua_pcall(s, 2, 0, 0) != 0) std::exit(3);
  std::exit(0);
}

TEST(StackRules, CFunctionHasTwentyFreeAboveItsArguments) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  for (int nargs : {0, 1, 5, 100, 7000}) {
    EXPECT_EXIT(call_from_lua(nargs, kFreeSlots), testing::ExitedWithCode(0), "") << nargs;
    EXPECT_DEATH(call_from_lua(nargs, kFreeSlots + 1), kPushPastTheTop) << nargs;
  }
}

// In a child: the host's frame holds `held` values and calls a function
// for `results` results, with no arguments; the results must be there.
void call_for_results(int held, int results) {
  lua_State *s = luaL_newstate();
  luaL_openlibs(s);
  if (!leave_results(s, returning(held))) std::exit(2);
  lua_pushcfunction(s, push_as_told);
  lua_call(s, 0, results);
  std::exit(lua_gettop(s) == held + results ? 0 : 4);
}

// A call for a fixed number of results asks for their room beforehand
// (checkresults, an API check), and for one slot more than they take: the
// function's own slot, where the first result goes, is not counted. The
// function takes the 18th slot, two are left: three results would fit in
// slots 18 to 20, yet the check refuses them. Without the API checks
// nothing refuses them: the call returns, its results filling the frame.
TEST(StackRules, FixedResultsNeedRoomBeforeTheCall) {
  int held = kFreeSlots - kCallSlots;
  if (!library_checks()) {
    EXPECT_EXIT(call_for_results(held, 3), testing::ExitedWithCode(0), "");
    return;
  }
  EXPECT_EXIT(call_for_results(held, 2), testing::ExitedWithCode(0), "");
  EXPECT_DEATH(call_for_results(held, 3), kNoRoomForResults);
}

enum class Push : std::uint8_t {
  kString,
  kFormatted,
  kLoad,
  kFunction,
  kFunctionAndLines,
  kSetTop
};

// In a child: a full host frame, then a push of the kind given past its top.
void push_into_full_frame(Push kind) {
  lua_State *s = luaL_newstate();
  lua_Debug ar;
  switch (kind) {
    case Push::kString:
      push_numbers(s, kFreeSlots);
      lua_pushstring(s, "x");
      break;
    case Push::kFormatted:
      push_numbers(s, kFreeSlots);
      lua_pushfstring(s, "%s", "x");
      break;
    case Push::kLoad:
      push_numbers(s, kFreeSlots);
      if (luaL_loadstring(s, "return 1") != 0 || lua_gettop(s) != kFreeSlots + 1) std::exit(2);
      break;
    case Push::kFunction:
      // The function one past the top, where lua_load put it: ">f" pops it
      // and pushes it back there.
      push_numbers(s, kFreeSlots);
      if (luaL_loadstring(s, "return 1") != 0) std::exit(2);
      if (!lua_getinfo(s, ">f", &ar) || lua_gettop(s) != kFreeSlots + 1) std::exit(3);
      break;
    case Push::kFunctionAndLines:
      // The function in the frame's last slot: ">fL" pops it and pushes it
      // back with its table of lines, one past the top.
      push_numbers(s, kFreeSlots - 1);
      if (luaL_loadstring(s, "return 1") != 0) std::exit(2);
      if (!lua_getinfo(s, ">fL", &ar) || lua_gettop(s) != kFreeSlots + 1) std::exit(3);
      break;
    case Push::kSetTop:
      lua_settop(s, kFreeSlots + 10);
      break;
  }
  std::exit(0);
}

// A C function that fills its frame, then pushes luaL_where's position of
// the level its upvalue names, and ends the process: 0 when the position
// is as expected, a line's for level 1 (the Lua chunk that called it),
// none for level 0 (itself, a C function).
int where_in_full_frame(lua_State *s) {
  auto level = static_cast<int>(lua_tointeger(s, lua_upvalueindex(1)));
  push_numbers(s, kFreeSlots);
  luaL_where(s, level);
  std::string where = lua_tostring(s, -1);
  std::exit(where == (level == 1 ? "[string \"f()\"]:1: " : "") ? 0 : 4);
}

// In a child: a Lua chunk calls where_in_full_frame for that level.
void where_from_full_frame(int level) {
  lua_State *s = luaL_newstate();
  if (luaL_loadstring(s, "f()") != 0) std::exit(2);
  lua_pushinteger(s, level);
  lua_pushcclosure(s, where_in_full_frame, 1);
  lua_setfield(s, LUA_GLOBALSINDEX, "f");
  lua_call(s, 0, 0);
  std::exit(3);
}

// lua_pushfstring grows the stack without checking the frame's top; so
// does luaL_error's message, which it makes, and luaL_where's position
// where it has a line to show; so do lua_load's push of the chunk,
// lua_getinfo's pushes of the function and its lines, and lua_settop,
// which checks a growing top only against the stack's end. luaL_where's empty string, where there
// is no line, is a checked push.
TEST(StackRules, SomePushesAreNotChecked) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  EXPECT_DEATH(push_into_full_frame(Push::kString), kPushPastTheTop);
  for (Push kind :
       {Push::kFormatted, Push::kLoad, Push::kFunction, Push::kFunctionAndLines, Push::kSetTop})
    EXPECT_EXIT(push_into_full_frame(kind), testing::ExitedWithCode(0), "")
        << static_cast<int>(kind);
  EXPECT_EXIT(where_from_full_frame(1), testing::ExitedWithCode(0), "");
  EXPECT_DEATH(where_from_full_frame(0), kPushPastTheTop);
}

// In a child: reads index i of an empty host frame.
void read_index(int i) {
  lua_State *s = luaL_newstate();
  std::exit(lua_isnone(s, i) ? 0 : 2);
}

// An index up to the frame's top is acceptable, though nothing is there.
TEST(StackRules, IndicesAreCheckedAgainstTheFramesTop) {
  if (!library_checks()) GTEST_SKIP() << kNoChecks;
  EXPECT_EXIT(read_index(kFreeSlots), testing::ExitedWithCode(0), "");
  EXPECT_DEATH(read_index(kFreeSlots + 1), kIndexPastTheTop);
}

class State : public testing::Test {
 protected:
  void SetUp() override {
    s = luaL_newstate();
    luaL_openlibs(s);
  }
  void TearDown() override { lua_close(s); }
  void leave(int n, int extra = 0) {
    lua_settop(s, 0);
    ASSERT_TRUE(leave_results(s, returning(n, extra))) << lua_tostring(s, -1);
    ASSERT_EQ(lua_gettop(s), n + 100 * extra);
  }
  lua_State *s = nullptr;
};

TEST_F(State, CheckstackAcceptsUpTo8000InTheHostFrame) {
  EXPECT_TRUE(lua_checkstack(s, kCheckstackLimit));
  EXPECT_FALSE(lua_checkstack(s, kCheckstackLimit + 1));
  leave(kFreeSlots - kCallSlots + 1);
  EXPECT_TRUE(lua_checkstack(s, kCallSlots));
  leave(kMostChunkResults);
  EXPECT_TRUE(lua_checkstack(s, kCallSlots));
  EXPECT_FALSE(lua_checkstack(s, kCallSlots + 1));
  leave(kMostChunkResults + 1);
  EXPECT_FALSE(lua_checkstack(s, kCallSlots));
}

// What lua_checkstack grants a C function, and what it says of the room
// left: both count from the function's base, not the stack's bottom.
int checkstack_from_base(lua_State *s) {
  int n = lua_gettop(s);
  int fits = lua_checkstack(s, kCheckstackLimit - n);
  int past = lua_checkstack(s, kCheckstackLimit - n + 1);
  lua_pushboolean(s, fits);
  lua_pushboolean(s, past);
  return 2;
}

TEST_F(State, CheckstackCountsFromTheFramesBase) {
  leave(5000);
  ASSERT_TRUE(lua_checkstack(s, 11));
  lua_pushcfunction(s, checkstack_from_base);
  push_numbers(s, 10);
  lua_call(s, 10, 2);
  EXPECT_TRUE(lua_toboolean(s, -2));
  EXPECT_FALSE(lua_toboolean(s, -1));
}

// A call for all results raises the frame's top to hold them: the frame
// holds more than lua_checkstack would grant, and every index is readable.
TEST_F(State, FrameHoldsMoreThan8000) {
  leave(7990, 1);
  ASSERT_GT(lua_gettop(s), kCheckstackLimit);
  // The call's 100 values, then unpack's after them: each index holds its own.
  int wrong = 0, first_wrong = 0;
  for (int i = lua_gettop(s); i >= 1; i--)
    if (lua_tonumber(s, i) != i) {
      first_wrong = i;
      wrong++;
    }
  EXPECT_EQ(wrong, 0) << "index " << first_wrong << " holds " << lua_tonumber(s, first_wrong);
  EXPECT_FALSE(lua_checkstack(s, 1));
}

// 7999 is the most that one unpack(t) pushes: its own frame holds the table.
TEST_F(State, UnpackOfATableAlonePushesAtMost7999) {
  leave(kMostUnpackOfATable);
  lua_settop(s, 0);
  EXPECT_FALSE(leave_results(s, returning(kMostUnpackOfATable + 1)));
  std::string message = lua_tostring(s, -1);
  EXPECT_NE(message.find("too many results to unpack"), std::string::npos) << message;
}

// In the host's frame: the number of values that unpack(t, 1, n) left, or
// -1 if it failed.
int unpack_range(lua_State *s, int n) {
  lua_settop(s, 0);
  std::string chunk = "local t = {}\nfor i = 1, " + std::to_string(n) +
                      " do t[i] = i end\nreturn unpack(t, 1, " + std::to_string(n) + ")";
  return leave_results(s, chunk) ? lua_gettop(s) : -1;
}

// With the range given, its frame holds the table and both ends: 7997.
TEST_F(State, UnpackOfARangePushesAtMost7997) {
  EXPECT_EQ(unpack_range(s, kMostUnpackOfARange), kMostUnpackOfARange);
  EXPECT_EQ(unpack_range(s, kMostUnpackOfARange + 1), -1);
  std::string message = lua_tostring(s, -1);
  EXPECT_NE(message.find("too many results to unpack"), std::string::npos) << message;
}

// In a child: raises the value outside any protected call.
void raise_unprotected(const char *message, lua_Number number) {
  lua_State *s = luaL_newstate();
  if (message)
    lua_pushstring(s, message);
  else
    lua_pushnumber(s, number);
  lua_error(s);
}

TEST(StackRules, PanicWritesItsLineAndExits1) {
  EXPECT_EXIT(raise_unprotected("boom", 0), testing::ExitedWithCode(1),
              "^PANIC: unprotected error in call to Lua API \\(boom\\)\n$");
  EXPECT_EXIT(raise_unprotected(nullptr, 4.25), testing::ExitedWithCode(1),
              "^PANIC: unprotected error in call to Lua API \\(4.25\\)\n$");
  // One line unless the message holds line ends.
  EXPECT_EXIT(raise_unprotected("two\nlines", 0), testing::ExitedWithCode(1),
              "^PANIC: unprotected error in call to Lua API \\(two\nlines\\)\n$");
}

}  // namespace
