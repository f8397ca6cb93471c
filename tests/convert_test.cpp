// number_to_int: the rounding and wrapping rule for add's result.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "conversion_rule.h"
#include "hard_doubles.h"
#include "library_oracle.h"
#include "platform.h"
#include "sum.h"

namespace {

struct Conversion {
  double in;
  int out;
};

const double kTwo52 = 4503599627370496.0;
const double kTwo53 = 9007199254740992.0;

const Conversion kBoundaries[] = {
    {25.0, 25},
    {25.5, 26},
    {24.5, 24},
    {25.4, 25},
    {-2.5, -2},
    {-3.5, -4},
    {0.5, 0},
    {1.5, 2},
    {-0.5, 0},
    {-0.0, 0},
    {DBL_MIN, 0},
    {DBL_TRUE_MIN, 0},
    {25.4998, 26},
    {24.5002, 24},
    {25.4997, 25},
    // A 4096th from a half, bounds included, counts as the half: the first
    // step rounds to a 2048th.
    {0.5 - 1.0 / kHalfBand, 0},
    {1.5 - 1.0 / kHalfBand, 2},
    {0.5 + 1.0 / kHalfBand, 0},
    {0.5 - 1.0 / kHalfBand - 1.0 / 65536, 0},
    {0.5 + 1.0 / kHalfBand + 1.0 / 65536, 1},
    {1.5 - 1.0 / kHalfBand - 1.0 / 65536, 1},
    {-(0.5 + 1.0 / kHalfBand + 1.0 / 65536), -1},
    {1e10, 1410065408},
    {2147483647.0, INT_MAX},
    {2147483647.4, INT_MAX},
    {2147483647.5, INT_MIN},
    {2147483648.0, INT_MIN},
    {-2147483648.0, INT_MIN},
    {-2147483649.0, INT_MAX},
    {4294967295.0, -1},
    {4294967296.0, 0},
    {4294967297.0, 1},
    {-4294967296.0, 0},
    {-4294967297.0, -1},
    {kLibraryLimit + 0.5, 0},
    {kLibraryLimit + 1.5, 2},
    {kTwo52 - 0.5, 0},
    {kTwo52 + 1, 1},
    {kTwo53 + 2, 2},
    {-(kTwo53 + 2), -2},
    {1e300, 0},  // as a double, 1e300 is a multiple of 2^32
    {DBL_MAX, 0},
    {-DBL_MAX, 0},
    {std::numeric_limits<double>::infinity(), 0},
    {-std::numeric_limits<double>::infinity(), 0},
    {std::numeric_limits<double>::quiet_NaN(), 0},
    {-std::numeric_limits<double>::quiet_NaN(), 0},
};

TEST(NumberToInt, Boundaries) {
  for (const Conversion &c : kBoundaries)
    EXPECT_EQ(number_to_int(c.in), c.out) << "for " << std::hexfloat << c.in;
}

TEST(NumberToInt, LargeIntegersWrapLikeInt64Bits) {
  std::mt19937_64 gen(7);
  std::uniform_int_distribution<int64_t> dist(INT64_MIN / 2, INT64_MAX / 2);
  for (int i = 0; i < 100000; ++i) {
    double d = stored(static_cast<double>(dist(gen)));  // an integer, |d| < 2^62
    auto whole = static_cast<int64_t>(d);
    auto want = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
    ASSERT_EQ(number_to_int(d), want) << std::hexfloat << d;
  }
}

// Compares number_to_int with want(x) on n doubles from every hard place in
// turn, always the same ones. It stops at the hundredth difference, so that
// a fault is reported at once with a count and the first few inputs.
template <typename Want>
void expect_agrees_on_hard_doubles(int n, Want want) {
  std::mt19937_64 gen(20261221);
  auto places = static_cast<int>(Place::kCount);
  int checked = 0, differ = 0;
  std::ostringstream first;
  for (; checked < n && differ < 100; ++checked) {
    double x = hard_double(gen, static_cast<Place>(checked % places));
    int got = number_to_int(x), expected = want(x);
    if (got == expected) continue;
    if (++differ <= 5)
      first << "\n  " << std::hexfloat << x << std::defaultfloat << " (" << x << "): got " << got
            << ", want " << expected;
  }
  EXPECT_EQ(differ, 0) << differ << " of the first " << checked << " inputs differ:" << first.str();
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// The x87 sum x + 1.5 * 2^52 has a 64-bit significand, so it keeps x to a
// 2048th; storing it as a double rounds to an integer, whose low 32 bits
// the significand holds. Valid for |x| <= 2^51, where the sum stays in
// [2^52, 2^53]: for x > 2^51 it passes 2^53, where doubles step by 2, and
// for x < -2^51 it falls below 2^52, where they step by 1/2.
int x87_oracle(double x) {
  volatile long double sum = static_cast<long double>(x) + 6755399441055744.0L;
  double d = stored(static_cast<double>(sum));
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return static_cast<int32_t>(static_cast<uint32_t>(bits & 0xffffffffu));
}

TEST(NumberToInt, AgreesWithExtendedPrecisionOracle) {
  // The arithmetic itself must carry 64 bits (valgrind, for one, computes
  // long double in double precision): 1 + 2^-63 differs from 1.
  volatile long double one = 1.0L, tiny = 0x1p-63L;
  ASSERT_NE(one + tiny, one) << "long double arithmetic here is not 80-bit x87";
  expect_agrees_on_hard_doubles(kHardDoublesCompared, x87_oracle);
}

// The bound is exact: at 2^51 in magnitude the sum still gives the low 32
// bits, and just above it no longer does.
TEST(NumberToInt, ExtendedPrecisionOracleHoldsTo2To51InMagnitude) {
  volatile long double one = 1.0L, tiny = 0x1p-63L;
  ASSERT_NE(one + tiny, one) << "long double arithmetic here is not 80-bit x87";
  for (double x : {kLibraryLimit, -kLibraryLimit, kLibraryLimit - 0.5, -kLibraryLimit + 0.5})
    EXPECT_EQ(x87_oracle(x), number_to_int(x)) << std::hexfloat << x;
  for (double x : {kLibraryLimit + 1, -kLibraryLimit - 1})
    EXPECT_NE(x87_oracle(x), number_to_int(x)) << std::hexfloat << x;
}
#else
std::string no_x87_oracle() {
  std::string why = "the oracle needs x87 80-bit long double; here long double has a " +
                    std::to_string(LDBL_MANT_DIG) + "-bit significand";
#if !defined(__x86_64__) && !defined(__i386__)
  why += " on a machine that is not x86";
#endif
  return why;
}

TEST(NumberToInt, AgreesWithExtendedPrecisionOracle) { GTEST_SKIP() << no_x87_oracle(); }

TEST(NumberToInt, ExtendedPrecisionOracleHoldsTo2To51InMagnitude) {
  GTEST_SKIP() << no_x87_oracle();
}
#endif

TEST(NumberToInt, AgreesWithTheLibraryOn32BitX86) {
  Library lib;
  if (!lib.rounds_like_x87()) {
    // Lua 5.1 built for 32-bit x86 by gcc without SSE2, as Debian builds
    // it, converts by adding 1.5 * 2^52, which gcc computes on the x87
    // unit; the other builds met here cast, which truncates
    // (docs/library.md). The platform's row says which it is.
    const PlatformRow *row = this_platform();
    if (!row) GTEST_SKIP() << no_platform_row();
    ASSERT_NE(row->rounds, "yes") << "the row of " << HOST_PLATFORM_KEY
                                  << " says its library must round (25.4998 gives "
                                  << lib.to_integer(25.4998) << ", 24.5 gives "
                                  << lib.to_integer(24.5) << ")";
    // Then it casts, which truncates toward zero.
    EXPECT_EQ(lib.to_integer(25.9), 25);
    EXPECT_EQ(lib.to_integer(-25.9), -25);
    EXPECT_EQ(lib.to_integer(-2.5), -2);
    return;
  }
  expect_agrees_on_hard_doubles(kHardDoublesCompared,
                                [&lib](double x) { return static_cast<int>(lib.to_integer(x)); });
  // At the limit in magnitude the sum still gives the integer's low 32
  // bits, here 0; one further out it no longer does.
  EXPECT_EQ(lib.to_integer(kLibraryLimit), 0);
  EXPECT_EQ(lib.to_integer(-kLibraryLimit), 0);
  EXPECT_NE(lib.to_integer(kLibraryLimit + 1), 1);
  EXPECT_NE(lib.to_integer(-kLibraryLimit - 1), -1);
}

// Inputs with the int that the 32-bit x86 library gives, made by
// ./dev.sh vectors: the proof where no such library or oracle exists.
TEST(NumberToInt, AgreesWithTheVectorsFrom32BitX86) {
  std::ifstream file(VECTORS_PATH);
  ASSERT_TRUE(file) << "cannot read " << VECTORS_PATH;
  int checked = 0;
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string bits_hex;
    long want = 0;
    ASSERT_TRUE(fields >> bits_hex >> want) << line;
    uint64_t bits = std::stoull(bits_hex, nullptr, 16);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    ASSERT_EQ(number_to_int(x), want) << std::hexfloat << x << " (" << line << ")";
    ++checked;
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
