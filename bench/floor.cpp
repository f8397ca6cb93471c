// The least host:
//   bench_floor              create the state, open the libraries, close it
//   bench_floor script.lua   the same, running the script with a global
//                            average that ignores its arguments and
//                            returns two numbers
#include "floor.h"

static int two_numbers(lua_State *state) {
  lua_pushnumber(state, 0);
  lua_pushnumber(state, 0);
  return 2;
}

int main(int argc, char **argv) {
  lua_State *L = new_state();
  if (L == nullptr)
    return 1;
  if (argc > 1) {
    lua_register(L, "average", two_numbers);
    run(L, argv[1]);
  }
  lua_close(L);
  return 0;
}
