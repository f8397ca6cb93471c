#include "frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

lua_State *L;

/* errno of the host's last failed write to standard output, or zero */
static int stdout_errno;

/*
** errno is cleared before each host write and read after it: some C
** libraries report a failed write only through errno and the error flag,
** and still return a count.
*/
static void keep_write_error(int result) {
  if ((result < 0 || ferror(stdout)) && errno != 0)
    stdout_errno = errno;
}

void print_out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  errno = 0;
  keep_write_error(vprintf(format, args));
  va_end(args);
}

static void flush_out() {
  errno = 0;
  keep_write_error(fflush(stdout));
}

void open_interpreter() {
  L = luaL_newstate();
  if (L == nullptr) {
    /* luaL_openlibs on a null state would crash: stop the way a panic does */
    fprintf(stderr, "cannot create the interpreter: not enough memory\n");
    exit(EXIT_FAILURE);
  }
  luaL_openlibs(L);
}

/*
** The library's luaL_dofile with its status dropped: load the chunk, run it
** if it loaded, and keep all its results. What goes wrong is not reported:
** a failed load leaves its message on the stack, a failed run its error
** value, which may be any value. Memory running out in luaL_loadfile's own
** pushes, outside the load's protection, panics instead.
*/
void run_script_file(const char *name) {
  if (luaL_loadfile(L, name) == 0)
    lua_pcall(L, 0, LUA_MULTRET, 0);
}

void close_interpreter() {
  lua_close(L);
}

void wait_for_enter() {
  /* the last two bytes are a horizontal ellipsis in the Big5 code page */
  print_out("Press enter to exit\xA1\x4B");
  flush_out(); /* no line end: show it before blocking */
  getchar();
}

/*
** A script's own writes may fail where the host cannot see errno; the
** host's writes come last, so their reason is the one to name, if any.
*/
int output_status(const char *program) {
  flush_out();
  if (!ferror(stdout))
    return EXIT_SUCCESS;
  if (stdout_errno != 0)
    fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
            strerror(stdout_errno));
  else
    fprintf(stderr, "%s: cannot write to standard output\n", program);
  return EXIT_FAILURE;
}
