// The kind of build the tests run in, as constants rather than as
// preprocessor branches, so that every branch of a test is compiled
// whichever the build is.
#ifndef TESTS_BUILD_KIND_H
#define TESTS_BUILD_KIND_H

// The library asserts that each call of its C API has room and valid
// indices (./dev.sh apicheck).
#ifdef HOST_LUA_API_CHECKS
constexpr bool kApiChecks = true;
#else
constexpr bool kApiChecks = false;
#endif

// The programs run under AddressSanitizer and UndefinedBehaviorSanitizer.
#ifdef UNDER_SANITIZERS
constexpr bool kSanitizers = true;
#else
constexpr bool kSanitizers = false;
#endif

#endif
