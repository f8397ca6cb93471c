// bench_floor_mean: the steps meanhost must take, and no more: the state
// and libraries, average registered, avg.lua loaded and run, the state
// closed, the prompt and its key, the output checked.
#include "floor.h"

static int two_numbers(lua_State *state) {
  lua_pushnumber(state, 0);
  lua_pushnumber(state, 0);
  return 2;
}

int main() {
  lua_State *L = new_state();
  if (L == nullptr)
    return 1;
  lua_register(L, "average", two_numbers);
  run(L, "avg.lua");
  lua_close(L);
  prompt();
  return output_status("meanhost");
}
