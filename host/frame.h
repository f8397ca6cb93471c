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

/* After a write to standard output: keep errno if result is negative. */
void keep_write_error(int result);

/*
** The exit status: EXIT_SUCCESS, or EXIT_FAILURE after one line on standard
** error when anything written to standard output was lost.
*/
int output_status(const char *program);

#endif
