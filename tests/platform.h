// The platform the tests are built for, and the facts of each platform
// that they expect, as cmake/platforms.txt writes them in its rows: the
// build passes the rows in platforms.h, and the platform's kind and key as
// HOST_PLATFORM_KIND and HOST_PLATFORM_KEY (tests/CMakeLists.txt).
#ifndef TESTS_PLATFORM_H
#define TESTS_PLATFORM_H

#include <string>
#include <vector>

#include "platforms.h"

struct PlatformRow {
  const char *kind;            // linux or windows
  const char *key;             // the architecture or the Windows target
  const char *qemu;            // the qemu-user program of a Linux architecture; - for Windows
  const char *nan;             // how print shows the NaN of average()
  std::string rounds;          // yes where the library's lua_tointeger must round the x87 way
  std::string getinfo_signal;  // SEGV or BUS: what ends a getinfo that reads a string as a function
  std::string two_to_31;       // what the library's lua_tointeger gives for 2^31, in decimal
};

inline const std::vector<PlatformRow> &platform_rows() {
  static const std::vector<PlatformRow> rows = {HOST_PLATFORM_ROWS};
  return rows;
}

// The row of the platform under test; null where the table has none.
inline const PlatformRow *this_platform() {
  for (const PlatformRow &row : platform_rows())
    if (std::string(row.kind) == HOST_PLATFORM_KIND && std::string(row.key) == HOST_PLATFORM_KEY)
      return &row;
  return nullptr;
}

// Why a test of a platform's fact cannot run: the row it lacks.
inline std::string no_platform_row() {
  if (std::string(HOST_PLATFORM_KEY).empty())
    return "the build names no platform (no dpkg here to say its architecture), so no row of "
           "cmake/platforms.txt says what to expect";
  return std::string("cmake/platforms.txt has no row of the ") + HOST_PLATFORM_KIND + " platform " +
         HOST_PLATFORM_KEY + " to say what to expect";
}

#endif
