// bench_floor_sum: the steps sumhost must take, and no more: the state and
// libraries, add.lua loaded and run, room made for add and its arguments,
// add(10, 15) called, its result converted as sumhost converts it and
// printed, the state closed, the prompt and its key, the output checked.
#include <cmath>
#include <cstdint>

#include "floor.h"

// Rounded to 1/2048, then to an integer, then reduced modulo 2^32.
static int to_int(lua_Number n) {
  const double two_pow_32 = 4294967296.0;
  if (!std::isfinite(n))
    return 0;
  if (std::fabs(n) < 4503599627370496.0)
    n = std::nearbyint(std::nearbyint(n * 2048.0) / 2048.0);
  double m = std::fmod(n, two_pow_32);
  return static_cast<int32_t>(
      static_cast<uint32_t>(m < 0 ? m + two_pow_32 : m));
}

int main() {
  lua_State *L = new_state();
  if (L == nullptr)
    return 1;
  run(L, "add.lua");
  if (!lua_checkstack(L, 3)) {
    lua_settop(L, 0);
    luaL_error(L, "stack overflow (no room to call add)");
  }
  lua_getglobal(L, "add");
  lua_pushnumber(L, 10);
  lua_pushnumber(L, 15);
  lua_call(L, 2, 1);
  int sum = to_int(lua_tonumber(L, -1));
  lua_pop(L, 1);
  printf("The sum is %d\n", sum);
  lua_close(L);
  prompt();
  return output_status("sumhost");
}
