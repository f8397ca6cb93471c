// Writes conversion vectors to standard output: doubles from the hard
// places, each with the int that this library's lua_tointeger gives. Only
// the 32-bit x86 library rounds the way the hosts must, so run it from an
// i386 build (./dev.sh vectors); elsewhere it refuses.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>

#include "hard_doubles.h"
#include "library_oracle.h"

int main() {
  Library lib;
  if (!lib.rounds_like_x87()) {
    std::fprintf(stderr, "make_vectors: this library does not round the 32-bit x86 way\n");
    return 1;
  }
  std::printf(
      "# lua_tointeger of Lua 5.1 on 32-bit x86 (x87): the bits of a double in hex,\n"
      "# then the int it gives. Made by ./dev.sh vectors; do not edit.\n");
  std::mt19937_64 gen(51);
  auto places = static_cast<int>(Place::kCount);
  for (int i = 0; i < 12000; ++i) {
    double x = hard_double(gen, static_cast<Place>(i % places));
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::printf("%016" PRIx64 " %ld\n", bits, static_cast<long>(lib.to_integer(x)));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
