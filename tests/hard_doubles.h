// Doubles below 2^kLibraryBits in magnitude from the places where
// conversions to an integer go wrong, for the differential tests and the
// vector generator.
#ifndef TESTS_HARD_DOUBLES_H
#define TESTS_HARD_DOUBLES_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "conversion_rule.h"

constexpr double kTwo32 = 4294967296.0;

// How many the differential tests compare, each against its oracle.
constexpr int kHardDoublesCompared = 1200000;

// Stored through memory, so that no excess precision (x87) survives.
inline double stored(double x) {
  volatile double v = x;
  return v;
}

enum class Place : uint8_t { kNearHalf, kHalfBound, kOdd4096th, kNear2To32, kBits, kWide, kCount };

// A random integer whose magnitude is below 2^bits, bits itself random.
inline double random_whole(std::mt19937_64 &gen, int max_bits) {
  int bits = std::uniform_int_distribution<int>(0, max_bits)(gen);
  auto limit = static_cast<int64_t>(1) << bits;
  return static_cast<double>(std::uniform_int_distribution<int64_t>(-limit + 1, limit - 1)(gen));
}

// Moves x by up to steps representable doubles either way.
inline double nudge(std::mt19937_64 &gen, double x, int steps) {
  int n = std::uniform_int_distribution<int>(-steps, steps)(gen);
  for (; n > 0; --n) x = std::nextafter(x, INFINITY);
  for (; n < 0; ++n) x = std::nextafter(x, -INFINITY);
  return x;
}

inline double hard_double(std::mt19937_64 &gen, Place place) {
  double x = 0;
  switch (place) {
    case Place::kNearHalf:  // a half, off by a few 65536ths
      x = random_whole(gen, 40) + 0.5 + std::uniform_int_distribution<int>(-40, 40)(gen) / 65536.0;
      break;
    case Place::kHalfBound: {  // a 4096th from a half, a few doubles either way
      double side = std::uniform_int_distribution<int>(0, 1)(gen) ? 1.0 : -1.0;
      x = nudge(gen, random_whole(gen, 38) + 0.5 + side / kHalfBand, 3);
      break;
    }
    case Place::kOdd4096th:  // where the first rounding step has a tie
      x = nudge(gen, (2 * random_whole(gen, 48) + 1) / kHalfBand, 3);
      break;
    case Place::kNear2To32: {  // around multiples of 2^32, in steps of a quarter
      double q = random_whole(gen, 18) * kTwo32;
      x = q + std::uniform_int_distribution<int>(-12, 12)(gen) / 4.0;
      break;
    }
    case Place::kBits: {  // any finite bit pattern, scaled into range
      uint64_t b = gen();
      std::memcpy(&x, &b, sizeof x);
      if (!std::isfinite(x)) x = 0;
      if (std::fabs(x) >= 1)
        x = std::ldexp(x, std::uniform_int_distribution<int>(0, 50)(gen) - std::ilogb(x));
      if (std::fabs(x) >= kLibraryLimit) x = std::ldexp(x, -1);
      break;
    }
    default:
      x = std::uniform_real_distribution<double>(-kLibraryLimit, kLibraryLimit)(gen);
  }
  return stored(x);
}

#endif
