// The Lua library's own lua_tointeger, on a state of its own.
#ifndef TESTS_LIBRARY_ORACLE_H
#define TESTS_LIBRARY_ORACLE_H

#include <lua.hpp>

class Library {
 public:
  Library() : state_(luaL_newstate()) {}
  ~Library() { lua_close(state_); }
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;

  lua_Integer to_integer(double x) {
    lua_pushnumber(state_, x);
    lua_Integer i = lua_tointeger(state_, -1);
    lua_settop(state_, 0);
    return i;
  }
  // Rounding in two steps through extended precision leaves this mark: a
  // number within a 4096th of a half counts as the half.
  bool rounds_like_x87() { return to_integer(25.4998) == 26 && to_integer(24.5) == 24; }

 private:
  lua_State *state_;
};

#endif
