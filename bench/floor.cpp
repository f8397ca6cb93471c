// The least a host can do, for the benchmark to measure the hosts against.
//   bench_floor              create the state, open the libraries, close it
//   bench_floor script.lua   the same, running the script with a global
//                            average that ignores its arguments and
//                            returns two numbers
#include <lua.hpp>

static int two_numbers(lua_State *state) {
  lua_pushnumber(state, 0);
  lua_pushnumber(state, 0);
  return 2;
}

int main(int argc, char **argv) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  if (argc > 1) {
    lua_pushcclosure(L, two_numbers, 0);
    lua_setfield(L, LUA_GLOBALSINDEX, "average");
    if (luaL_loadfile(L, argv[1]) == 0)
      lua_pcall(L, 0, 0, 0);
  }
  lua_close(L);
  return 0;
}
