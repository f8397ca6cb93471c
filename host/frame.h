/*
** The frame that both hosts share: one interpreter state, one script run
** with its errors left unreported, and the prompt that holds the console
** open until the user presses Enter.
*/
#ifndef HOST_FRAME_H
#define HOST_FRAME_H

/*
** lua.hpp includes the library's headers inside extern "C", which matches
** a library compiled as C: upstream's headers declare the functions
** plain extern, with no extern "C", as the library compiles as C or
** as C++, while Debian's declare them extern "C" under C++ themselves,
** unless LUA_BUILD_AS_DLL is defined.
*/
#include <lua.hpp>

/* The interpreter state: set by open_interpreter, read by every later step. */
extern lua_State *L;

void open_interpreter();
void run_script_file(const char *name);
void close_interpreter();
void wait_for_enter();

/*
** printf for the host's own output: when the write fails, the reason is
** kept for output_status.
*/
#ifdef __GNUC__
__attribute__((format(printf, 1, 2)))
#endif
void print_out(const char *format, ...);

/*
** The exit status: EXIT_SUCCESS, or EXIT_FAILURE after one line on standard
** error when standard output's error indicator is set at the end. A failed
** write sets it, and so does a script's failed read of io.stdout, which
** loses no output.
*/
int output_status(const char *program);

#endif
