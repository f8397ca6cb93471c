#include "sum.h"

#include <cmath>
#include <cstdint>

#include "frame.h"

static const double two_pow_32 = 4294967296.0;
static const double two_pow_52 = 4503599627370496.0;

/* Both steps round to nearest, halves to even (the default rounding mode). */
static double round_twice(double n) {
  if (std::fabs(n) >= two_pow_52)
    return n; /* already an integer */
  double in_2048ths = std::nearbyint(n * 2048.0); /* exact: a power of two */
  return std::nearbyint(in_2048ths / 2048.0);
}

/* Two's complement reduction of an integral double; casts only what fits. */
static int wrap_to_int(double whole) {
  double m = std::fmod(whole, two_pow_32); /* exact, in (-2^32, 2^32) */
  if (m < 0)
    m += two_pow_32;
  uint32_t bits = static_cast<uint32_t>(m);
  if (bits <= INT32_MAX)
    return static_cast<int32_t>(bits);
  return static_cast<int32_t>(static_cast<int64_t>(bits) - INT64_C(4294967296));
}

int number_to_int(lua_Number n) {
  if (!std::isfinite(n))
    return 0;
  return wrap_to_int(round_twice(n));
}

/*
** The host's frame starts with LUA_MINSTACK free slots, and the chunk's
** results fill them first: push nothing without asking for room. Where
** lua_checkstack will not grow the frame by n (it grows a frame to
** LUAI_MAXCSTACK values from its base), the error is raised outside any
** protected call, which is a panic; its message has the form of
** luaL_checkstack's. Raising it pushes a position string with a checked
** push, so the chunk's results, of no more use, are dropped first.
*/
void make_room(int n, const char *function) {
  if (lua_checkstack(L, n))
    return;
  lua_settop(L, 0);
  luaL_error(L, "stack overflow (no room to call %s)", function);
}

int call_add(int x, int y) {
  make_room(3, add_name); /* add and its two arguments */
  lua_getglobal(L, add_name);
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  lua_call(L, 2, 1);
  /* a number, or a string that lua_tonumber converts; else 0 */
  lua_Number result = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return number_to_int(result);
}
