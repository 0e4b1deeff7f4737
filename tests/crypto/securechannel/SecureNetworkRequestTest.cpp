#include "crypto/securechannel/SecureNetworkRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "crypto/securechannel/SecureNetworkData.h"

namespace
{

struct Calls
{
    std::vector<bool> outcomes;
    klencrypt::SecureNetworkRequest::Callback Make()
    {
        return [this](bool outcome) { outcomes.push_back(outcome); };
    }
};

TEST(SecureNetworkRequestTest, EveryCallbackHearsTheOneOutcomeOnce)
{
    Calls before;
    Calls after;
    Calls disconnected;
    boost::signals2::connection late;
    {
        klencrypt::SecureNetworkRequest request;
        request.Connect(before.Make());
        boost::signals2::connection gone = request.Connect(disconnected.Make());
        gone.disconnect();
        request.Complete(true);
        late = request.Connect(after.Make());
        // Completing again changes nothing and calls nobody.
        request.Complete(false);
    }
    EXPECT_EQ(std::vector<bool>{true}, before.outcomes);
    EXPECT_EQ(std::vector<bool>{true}, after.outcomes);
    EXPECT_FALSE(late.connected());
    EXPECT_TRUE(disconnected.outcomes.empty());
}

TEST(SecureNetworkRequestTest, AnAbandonedRequestTellsEveryWaiterFalse)
{
    Calls first;
    Calls second;
    {
        klencrypt::SecureNetworkRequest request;
        request.Connect(first.Make());
        request.Connect(second.Make());
    }
    EXPECT_EQ(std::vector<bool>{false}, first.outcomes);
    EXPECT_EQ(std::vector<bool>{false}, second.outcomes);
}

TEST(SecureNetworkRequestTest, ConnectingWhileAnotherThreadCompletesCallsEachOnce)
{
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> calls{0};
        klencrypt::SecureNetworkRequest request;
        std::thread completer([&] { request.Complete(true); });
        for (int i = 0; i < 20; ++i)
        {
            request.Connect([&calls](bool outcome) { calls += outcome ? 1 : 100; });
        }
        completer.join();
        EXPECT_EQ(20, calls.load());
    }
}

TEST(SecureNetworkRequestTest, AnEmptyDataRecordHoldsNothing)
{
    const klencrypt::SecureNetworkData data;
    EXPECT_EQ(0u, data.sender);
    EXPECT_EQ(0u, data.receiver);
    EXPECT_EQ(0u, data.serialNumber);
    EXPECT_EQ(0u, data.payload.GetSerializedSize() - 2);
    EXPECT_FALSE(data.endpoint);
    EXPECT_FALSE(data.acknowledgement);
}

}  // namespace
