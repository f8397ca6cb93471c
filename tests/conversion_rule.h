// The rule that number_to_int follows, in the numbers the README states:
// a number is rounded to a multiple of 1/kSteps, then to an integer, so
// one within 1/kHalfBand of a half counts as the half. Below 2^kLibraryBits
// in magnitude, the 32-bit x86 library's lua_tointeger gives the same.
#ifndef TESTS_CONVERSION_RULE_H
#define TESTS_CONVERSION_RULE_H

#include <cstdint>

constexpr int kSteps = 2048;
constexpr int kHalfBand = 2 * kSteps;
constexpr int kLibraryBits = 51;

// 2^kLibraryBits, below which the differential tests draw their doubles.
constexpr double kLibraryLimit = static_cast<double>(int64_t{1} << kLibraryBits);

#endif
