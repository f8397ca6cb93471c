#include "mean.h"

#include <limits>

#include "frame.h"

/*
** With no arguments the average is 0/0: IEEE arithmetic (IEC 60559, which
** is_iec559 says the type follows) makes it a quiet NaN and leaves its
** sign to the machine; how print shows it on each platform is a column of
** cmake/platforms.txt. C++ alone leaves a division by zero undefined; a NaN
** made in code would carry one sign on every machine and change what print
** shows on some.
*/
static_assert(std::numeric_limits<lua_Number>::is_iec559,
              "average relies on IEEE doubles");

int average(lua_State *state) {
  int n = lua_gettop(state);
  double total = 0.0;
  for (int i = 1; i <= n; i++)
    total += lua_tonumber(state, i);
  lua_pushnumber(state, total / n);
  lua_pushnumber(state, total);
  return 2;
}

void register_average() {
  lua_register(L, "average", average);
}
