#include "core/net/UnknownHostNames.h"

#include <gtest/gtest.h>

namespace klhelper
{
namespace
{

using namespace std::chrono_literals;

TEST(UnknownHostNamesTest, AFailedNameStaysFailedForItsTimeOrUntilTheNetworkChanges)
{
    UnknownHostNames::ForgetAll();
    const auto failed = UnknownHostNames::Clock::now();
    UnknownHostNames::Remember("Master4.Example.COM", failed);
    const struct
    {
        const char* host;
        std::chrono::milliseconds later;
        bool remembered;
    } cases[] = {
        {"master4.example.com", 0ms, true},      // names compare without case
        {"master4.example.com", 29999ms, true},  // within its time
        {"master5.example.com", 0ms, false},     // another name
        {"", 0ms, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(UnknownHostNames::IsRemembered(c.host, failed + c.later), c.remembered);
    }
    // Its time over, the name is looked up again (and a new failure counts
    // from then).
    EXPECT_FALSE(UnknownHostNames::IsRemembered("master4.example.com", failed + 30s));
    EXPECT_FALSE(UnknownHostNames::IsRemembered("master4.example.com", failed));

    UnknownHostNames::Remember("master4.example.com", failed);
    UnknownHostNames::ForgetAll();
    EXPECT_FALSE(UnknownHostNames::IsRemembered("master4.example.com", failed));
}

}  // namespace
}  // namespace klhelper
