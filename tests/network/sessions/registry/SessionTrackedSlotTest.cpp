#include "network/sessions/registry/SessionTrackedSlot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/MemberCommandSignals.h"

namespace klnetwork
{
namespace
{

// A filter slot that takes every command over and counts its calls.
struct Counting
{
    int calls = 0;
    bool operator()(klhelper::BCommand&)
    {
        ++calls;
        return true;
    }
};

klhelper::BCommand AnyCommand()
{
    return klhelper::BCommand(1, 2, nullptr);
}

TEST(SessionTrackedSlotTest, RunsWhileTheSessionLivesAndHoldsItForTheCall)
{
    auto session = std::make_shared<KLSessionInformation>();
    const std::weak_ptr<KLSessionInformation> watched = session;
    BCommandFilterSignal signal;
    int calls = 0;
    long heldBy = 0;
    signal.connect(TrackedBySession(*session,
                                    [&](klhelper::BCommand&)
                                    {
                                        ++calls;
                                        heldBy = watched.use_count();
                                        return true;
                                    }));
    klhelper::BCommand command = AnyCommand();
    EXPECT_TRUE(signal(command));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(heldBy, 2) << "the slot holds the session while it runs";

    session.reset();
    EXPECT_FALSE(signal(command)) << "a gone session's filter takes nothing over";
    EXPECT_EQ(calls, 1);
}

TEST(SessionTrackedSlotTest, PostSlotOfAGoneSessionDoesNothing)
{
    auto session = std::make_shared<KLSessionInformation>();
    BCommandSignal signal;
    int calls = 0;
    signal.connect(TrackedBySession(*session, [&](klhelper::BCommand&) { ++calls; }));
    klhelper::BCommand command = AnyCommand();
    signal(command);
    session.reset();
    signal(command);
    EXPECT_EQ(calls, 1);
}

TEST(SessionTrackedSlotTest, SessionWithoutOwnerIsNotTracked)
{
    KLSessionInformation session;
    BCommandFilterSignal signal;
    Counting counting;
    signal.connect(TrackedBySession(session, std::ref(counting)));
    klhelper::BCommand command = AnyCommand();
    EXPECT_TRUE(signal(command));
    EXPECT_TRUE(signal(command));
    EXPECT_EQ(counting.calls, 2);
}

}  // namespace
}  // namespace klnetwork
