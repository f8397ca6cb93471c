// The library's stack rules that the README states, as numbers. The probes
// (stack_rules_test.cpp) assert each one on a real state, and the docs
// check holds the README's sentences to the same numbers.
#ifndef TESTS_STACK_RULES_H
#define TESTS_STACK_RULES_H

// Free slots that a C frame (the host's, or a C function's) starts with,
// above the values it starts with: none for the host's, its arguments for
// a C function's.
constexpr int kFreeSlots = 20;

// The most that lua_checkstack lets a frame grow to, counted from its base
// (a call's results can raise a frame above it).
constexpr int kCheckstackLimit = 8000;

// The most values one unpack pushes: its own frame holds its arguments,
// the table alone (unpack(t)), or the table and the range (unpack(t, i, j)).
constexpr int kMostUnpackOfATable = kCheckstackLimit - 1;
constexpr int kMostUnpackOfARange = kCheckstackLimit - 3;

// The call records that Lua-to-Lua calls can use: their array doubles
// from BASIC_CI_SIZE, and the doubling that takes it past LUAI_MAXCALLS
// raises "stack overflow". A protected call that catches the overflow
// shrinks the array to LUAI_MAXCALLS records, which later calls can use.
constexpr int kCallRecords = 16384;
constexpr int kCallRecordsAfterAnOverflow = 20000;

// What call_add pushes: add and its two arguments.
constexpr int kCallSlots = 3;

// The most values a chunk can leave for call_add to still find room.
constexpr int kMostChunkResults = kCheckstackLimit - kCallSlots;

#endif
