// The steps the floors share, each in its fewest calls: bench/floor*.cpp
// are the least hosts, for the benchmark to measure the hosts against.
#ifndef BENCH_FLOOR_H
#define BENCH_FLOOR_H

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

inline lua_State *new_state() {
  lua_State *L = luaL_newstate();
  if (L == nullptr) {
    fputs("cannot create the interpreter: not enough memory\n", stderr);
    return nullptr;
  }
  luaL_openlibs(L);
  return L;
}

inline void run(lua_State *L, const char *name) {
  if (luaL_loadfile(L, name) == 0)
    lua_pcall(L, 0, LUA_MULTRET, 0);
}

inline void prompt() {
  printf("Press enter to exit\xA1\x4B");
  fflush(stdout);
  getchar();
}

inline int output_status(const char *program) {
  if (fflush(stdout) == 0 && !ferror(stdout))
    return 0;
  fprintf(stderr, "%s: cannot write to standard output: %s\n", program,
          strerror(errno));
  return 1;
}

#endif
