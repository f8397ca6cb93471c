// The least a host can do, for the benchmark to measure the hosts against.
//   bench_floor              create the state, open the libraries, close it
//   bench_floor script.lua   the same, running the script with a global
//                            average that ignores its arguments and
//                            returns two numbers
//   bench_floor sum          the steps sumhost must take, and no more: the
//                            state and libraries, add.lua loaded and run,
//                            add(10, 15) called and its result printed,
//                            the state closed, the prompt and its key
//   bench_floor mean         the same for meanhost: the state and
//                            libraries, average registered, avg.lua loaded
//                            and run, the state closed, the prompt and its key
#include <cstdio>
#include <cstring>
#include <lua.hpp>

static int two_numbers(lua_State *state) {
  lua_pushnumber(state, 0);
  lua_pushnumber(state, 0);
  return 2;
}

static void run(lua_State *L, const char *name) {
  if (luaL_loadfile(L, name) == 0)
    lua_pcall(L, 0, LUA_MULTRET, 0);
}

static void prompt() {
  printf("Press enter to exit\xA1\x4B");
  fflush(stdout);
  getchar();
}

int main(int argc, char **argv) {
  lua_State *L = luaL_newstate();
  luaL_openlibs(L);
  if (argc > 1 && strcmp(argv[1], "sum") == 0) {
    run(L, "add.lua");
    lua_getglobal(L, "add");
    lua_pushnumber(L, 10);
    lua_pushnumber(L, 15);
    lua_call(L, 2, 1);
    int sum = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    printf("The sum is %d\n", sum);
    lua_close(L);
    prompt();
    return 0;
  }
  if (argc > 1) {
    lua_register(L, "average", two_numbers);
    run(L, strcmp(argv[1], "mean") == 0 ? "avg.lua" : argv[1]);
  }
  lua_close(L);
  if (argc > 1 && strcmp(argv[1], "mean") == 0)
    prompt();
  return 0;
}
