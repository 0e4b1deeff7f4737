#pragma once

namespace kltest
{

// Settles the run's options after InitGoogleTest and before RUN_ALL_TESTS:
// - A filter in the environment (GTEST_FILTER) narrows the run also when the
//   command line gives one (CTest's entries do): only the cases that match
//   both run. GoogleTest itself lets the command line win.
// - When the order is shuffled, the seed is printed before the first case
//   (also with --gtest_brief), so that a failing order can be run again
//   (GTEST_RANDOM_SEED in the environment fixes the seed).
void SettleTestRunOptions();

// True when `name` ("Suite.Case") is chosen by a GoogleTest filter: patterns
// with * and ? separated by ':', an optional '-' before the patterns left
// out; no patterns before the '-' choose every name.
bool MatchesTestFilter(const char* name, const char* filter);

}  // namespace kltest
