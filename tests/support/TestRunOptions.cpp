/*
 * Combines the command line's test filter with the environment's and reports the shuffle seed in
 * brief runs. GoogleTest holds a single filter string, so two filters are intersected by testing
 * each registered case against both and listing the names that pass. The matching is done here by
 * a small wildcard matcher, which also serves the public MatchesTestFilter.
 */
#include "tests/support/TestRunOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kltest
{

namespace
{

// Whether `name` matches one wildcard pattern: `*` any run of characters,
// `?` one character.
bool MatchesPattern(const char* name, const char* pattern, const char* patternEnd)
{
    // The last star seen and the name position it resumes from. On a mismatch the star takes one
    // more character and matching restarts behind it: for "aab" against "*ab", the b fails on the
    // second a, the star takes the first a, and "ab" then fits.
    const char* starAt = nullptr;
    const char* resumeName = nullptr;
    while (*name != '\0')
    {
        if (pattern != patternEnd && (*pattern == '?' || *pattern == *name))
        {
            ++pattern;
            ++name;
        }
        else if (pattern != patternEnd && *pattern == '*')
        {
            starAt = pattern++;
            resumeName = name;
        }
        else if (starAt != nullptr)
        {
            pattern = starAt + 1;
            name = ++resumeName;
        }
        else
        {
            return false;
        }
    }
    // The name is used up; trailing stars may still match nothing.
    while (pattern != patternEnd && *pattern == '*')
    {
        ++pattern;
    }
    return pattern == patternEnd;
}

// Whether `name` matches one of the ':'-separated patterns in [begin, end).
bool MatchesAnyPattern(const char* name, const char* begin, const char* end)
{
    while (begin <= end)
    {
        const char* patternEnd = begin;
        while (patternEnd != end && *patternEnd != ':')
        {
            ++patternEnd;
        }
        // Empty patterns, as in "A.*::B.*", are skipped and match nothing.
        if (patternEnd != begin && MatchesPattern(name, begin, patternEnd))
        {
            return true;
        }
        begin = patternEnd + 1;
    }
    return false;
}

// Prints the seed of a shuffled order as each round of the cases starts.
class SeedPrinter : public testing::EmptyTestEventListener
{
public:
    void OnTestIterationStart(const testing::UnitTest& unitTest, int /*iteration*/) override
    {
        // Printed per round because GoogleTest changes the seed between repeated shuffled rounds.
        std::printf("Shuffled with seed %d (GTEST_RANDOM_SEED=%d repeats this order).\n",
                    unitTest.random_seed(), unitTest.random_seed());
        std::fflush(stdout);
    }
};

// The cases that both filters choose, as a filter of their names; one that
// chooses none when they share no case.
std::string BothFilters(const std::string& first, const std::string& second)
{
    std::string chosen;
    const testing::UnitTest& unitTest = *testing::UnitTest::GetInstance();
    for (int suite = 0; suite < unitTest.total_test_suite_count(); ++suite)
    {
        const testing::TestSuite& cases = *unitTest.GetTestSuite(suite);
        for (int index = 0; index < cases.total_test_count(); ++index)
        {
            const testing::TestInfo& info = *cases.GetTestInfo(index);
            const std::string name = std::string(info.test_suite_name()) + "." + info.name();
            if (MatchesTestFilter(name.c_str(), first.c_str()) &&
                MatchesTestFilter(name.c_str(), second.c_str()))
            {
                chosen += (chosen.empty() ? "" : ":") + name;
            }
        }
    }
    // An empty filter would choose every case, so an empty intersection becomes "-*", which leaves
    // all of them out.
    return chosen.empty() ? "-*" : chosen;
}

}  // namespace

bool MatchesTestFilter(const char* name, const char* filter)
{
    const char* end = filter + std::strlen(filter);
    const char* dash = std::strchr(filter, '-');
    const char* positiveEnd = dash != nullptr ? dash : end;
    // With "A.*-A.Slow", A.Fast is chosen and A.Slow left out; with "-A.Slow" the positive part is
    // empty and every other name is chosen.
    const bool chosen = positiveEnd == filter || MatchesAnyPattern(name, filter, positiveEnd);
    return chosen && (dash == nullptr || !MatchesAnyPattern(name, dash + 1, end));
}

void SettleTestRunOptions()
{
    const char* fromEnvironment = std::getenv("GTEST_FILTER");
    const std::string given = GTEST_FLAG_GET(filter);
    // Without a filter on the command line, GoogleTest's flag already holds the environment's
    // value, so equal strings need no merging.
    if (fromEnvironment != nullptr && given != fromEnvironment)
    {
        GTEST_FLAG_SET(filter, BothFilters(given, fromEnvironment));
    }
    // Without --gtest_brief GoogleTest prints the seed itself.
    if (GTEST_FLAG_GET(shuffle) && GTEST_FLAG_GET(brief))
    {
        // The listener list takes ownership of the printer and deletes it.
        testing::UnitTest::GetInstance()->listeners().Append(new SeedPrinter);
    }
}

}  // namespace kltest
