/*
** The frame that both hosts share: one interpreter state, one script run
** with its errors left unreported, and the prompt that holds the console
** open until the user presses Enter.
*/
#ifndef HOST_FRAME_H
#define HOST_FRAME_H

#include <lua.hpp>

/* The interpreter state: set by open_interpreter, read by every later step. */
extern lua_State *L;

void open_interpreter();
void run_script_file(const char *name);
void close_interpreter();
void wait_for_enter();

#endif
