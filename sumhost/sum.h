#ifndef SUMHOST_SUM_H
#define SUMHOST_SUM_H

#include <lua.hpp>

/* Call the script's global add(x, y) without protection; returns its result. */
int call_add(int x, int y);

/*
** Convert a result to int: round to the nearest multiple of 1/2048, then to
** the nearest integer, halves to even in both steps; reduce the integer
** modulo 2^32 into int's range; NaN and infinities give 0.
*/
int number_to_int(lua_Number n);

#endif
