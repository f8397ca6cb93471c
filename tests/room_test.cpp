// make_room: room in the current frame, or an error that names the
// function the room was for, so that a copy of call_add for another
// function reports that one.
#include <gtest/gtest.h>

#include <string>

#include "frame.h"
#include "stack_rules.h"
#include "sum.h"

namespace {

// Runs make_room(n, name) in a C function's frame that already holds
// `held` values: lua_cpcall catches what it raises.
struct Request {
  int held, n;
  const char *name;
};

int fill_and_ask(lua_State *state) {
  const Request *r = static_cast<const Request *>(lua_touserdata(state, 1));
  lua_settop(state, 0);
  if (!lua_checkstack(state, r->held)) return luaL_error(state, "cannot hold %d", r->held);
  for (int i = 0; i < r->held; i++) lua_pushnil(state);
  make_room(r->n, r->name);
  lua_pushliteral(state, "room");
  return lua_error(state);  // the room was granted: say so the same way
}

std::string ask(int held, int n, const char *name) {
  open_interpreter();
  Request r = {held, n, name};
  EXPECT_NE(lua_cpcall(L, fill_and_ask, &r), 0);
  std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
  close_interpreter();
  return message;
}

TEST(MakeRoom, NamesTheFunctionItWasFor) {
  const int full = kCheckstackLimit - kCallSlots + 1;
  EXPECT_EQ(ask(full, kCallSlots, "mul"), "stack overflow (no room to call mul)");
  EXPECT_EQ(ask(full, kCallSlots, add_name), "stack overflow (no room to call add)");
  EXPECT_EQ(ask(full - 1, kCallSlots, "mul"), "room");
}

}  // namespace
