#ifndef SUMHOST_SUM_H
#define SUMHOST_SUM_H

#include <lua.hpp>

/* What main asks of the script: add(10, 15), as the docs show it. */
constexpr char add_name[] = "add";
constexpr int add_x = 10;
constexpr int add_y = 15;

/* Call the script's global add(x, y) without protection; returns its result. */
int call_add(int x, int y);

/*
** Room for n more values in the current frame, or a raised error that
** names the function the room was for.
*/
void make_room(int n, const char *function);

/*
** Convert a result to int: round to the nearest multiple of 1/2048, then to
** the nearest integer, halves to even in both steps; reduce the integer
** modulo 2^32 into int's range; NaN and infinities give 0.
*/
int number_to_int(lua_Number n);

#endif
