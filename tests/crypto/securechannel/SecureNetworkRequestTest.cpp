#include "crypto/securechannel/SecureNetworkRequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using klencrypt::SecureNetworkRequest;

TEST(SecureNetworkRequestTest, EveryCallbackGetsTheOneOutcomeOnce)
{
    SecureNetworkRequest request;
    std::vector<bool> before;
    const auto connection = request.Connect([&before](bool outcome) { before.push_back(outcome); });
    EXPECT_TRUE(connection.connected());
    EXPECT_FALSE(request.IsCompleted());
    request.Complete(true);
    request.Complete(false);
    EXPECT_EQ(std::vector<bool>{true}, before);

    std::vector<bool> after;
    const auto late = request.Connect([&after](bool outcome) { after.push_back(outcome); });
    EXPECT_FALSE(late.connected()) << "called at once, nothing to connect";
    EXPECT_EQ(std::vector<bool>{true}, after);
}

TEST(SecureNetworkRequestTest, AnAbandonedRequestCompletesWithFalse)
{
    std::vector<bool> outcomes;
    {
        auto request = std::make_shared<SecureNetworkRequest>();
        request->Connect([&outcomes](bool outcome) { outcomes.push_back(outcome); });
        request->Connect([&outcomes](bool outcome) { outcomes.push_back(outcome); });
    }
    EXPECT_EQ(std::vector<bool>({false, false}), outcomes);
}

TEST(SecureNetworkRequestTest, ADisconnectedCallbackIsNotCalled)
{
    SecureNetworkRequest request;
    int calls = 0;
    auto connection = request.Connect([&calls](bool) { ++calls; });
    connection.disconnect();
    request.Complete(true);
    EXPECT_EQ(0, calls);
}

}  // namespace
