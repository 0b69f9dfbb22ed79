#pragma once
// Splits a test binary's tests among the processes of its CTest entries, for
// the shared main.
//
// CTest runs a binary as several processes side by side, each told its share
// by GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX. GoogleTest itself would deal
// the tests out one by one, round the shares, whatever they cost: the window
// tests of one share then ran three times as long as those of another. When
// the table of costs (tests/support/test-costs.txt, or the file
// FERROWIN_TEST_COSTS names) has lines for this binary, the tests are dealt
// out here instead: whole suites (their tests share set-ups), each costing the
// seconds the table gives it, the longest first, each to the share with the
// least so far. A suite the table does not name costs the table's mean
// seconds per test for each of its tests. A line may also name one test
// (Suite.Test): that test is then a part of its own, and its suite costs the
// rest. The same binary and table give every process the same split, so every
// test runs in exactly one share; a --gtest_filter given as well still
// applies. Without lines for the binary, GoogleTest's own split stays.
//
// A line of the table: "<binary> <Suite or Suite.Test> <seconds>"; text after
// '#' is a comment. scripts/test-costs.sh makes the lines from a run's log.

namespace testsupport {

// Chooses this process's share of the tests as above; call after
// InitGoogleTest and before RUN_ALL_TESTS. Does nothing in a death test's
// child process or when the process is not a share of several.
void shareTests();

} // namespace testsupport
