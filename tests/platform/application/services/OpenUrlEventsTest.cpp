#include "platform/application/services/OpenUrlEvents.h"

#include <gtest/gtest.h>

namespace klplatform
{
namespace
{

TEST(OpenUrlEventsTest, OneHandlerAtATimeAndOwnersRemoveOnlyTheirOwn)
{
    std::vector<std::string> first;
    std::vector<std::string> second;
    const auto firstToken =
        InstallOpenUrlHandler([&](const std::string& u) { first.push_back(u); });
    EXPECT_TRUE(DeliverOpenUrl("a:1"));
    const auto secondToken =
        InstallOpenUrlHandler([&](const std::string& u) { second.push_back(u); });
    EXPECT_TRUE(DeliverOpenUrl("a:2"));
    RemoveOpenUrlHandler(firstToken);  // replaced since: the successor stays
    EXPECT_TRUE(HasOpenUrlHandler());
    RemoveOpenUrlHandler(secondToken);
    EXPECT_FALSE(HasOpenUrlHandler());
    EXPECT_FALSE(DeliverOpenUrl("a:3"));
    EXPECT_EQ(first, std::vector<std::string>{"a:1"});
    EXPECT_EQ(second, std::vector<std::string>{"a:2"});
}

}  // namespace
}  // namespace klplatform
