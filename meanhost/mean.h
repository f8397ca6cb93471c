#ifndef MEANHOST_MEAN_H
#define MEANHOST_MEAN_H

#include <lua.hpp>

/*
** average(...) for scripts: returns the average and the sum of its
** arguments, each read with lua_tonumber: a number, or a string that the
** library converts (strtod up to its first zero byte, spaces around it
** allowed, or a hexadecimal integer); anything else counts as 0, and still
** counts as an argument. Works on the calling state only.
*/
int average(lua_State *state);

/* Make average a global of L. */
void register_average();

#endif
