#include <gtest/gtest.h>

#include <cstdint>

#include "core/master/RSCmdType.h"
#include "gui/server/remotesupport/CStatefullSession.h"
#include "gui/server/remotesupport/RSPendingRequests.h"

namespace klremotesupport
{
namespace
{

TEST(RSPendingRequests, AnAnswerRemovesOnlyTheFirstPendingRequestOfItsType)
{
    RSPendingRequests pending;
    pending.Add(klhelper::RSCmdSessionTeardown);
    pending.Add(klhelper::RSCmdSendAccessControls);
    pending.Add(klhelper::RSCmdSendAccessControls);

    // A type that answers nothing leaves the list alone.
    EXPECT_FALSE(pending.RemoveAnsweredBy(klhelper::RSCmdSessionSummary));
    EXPECT_TRUE(pending.RemoveAnsweredBy(klhelper::RSCmdSendAccessControls));
    EXPECT_TRUE(pending.RemoveAnsweredBy(klhelper::RSCmdSessionTeardownResponse));
    EXPECT_FALSE(pending.Empty());
    // An answer nobody waits for is still an answer, and removes nothing.
    EXPECT_TRUE(pending.RemoveAnsweredBy(klhelper::RSCmdSetupCompleteResponse));
    EXPECT_FALSE(pending.Empty());
    EXPECT_TRUE(pending.RemoveAnsweredBy(klhelper::RSCmdSendAccessControls));
    EXPECT_TRUE(pending.Empty());
}

TEST(CStatefullSession, StartsInSetupAndReportsOnlyRealPartnerStateChanges)
{
    CStatefullSession session;
    EXPECT_EQ(session.GetState(), RSStateSetup);
    EXPECT_EQ(session.GetPartnerState(), RSStateNone);
    EXPECT_EQ(session.GetTeardownSource(), RSTeardownNone);

    EXPECT_TRUE(session.UpdatePartnerState(RSStateSetup));
    EXPECT_FALSE(session.UpdatePartnerState(RSStateSetup));
    EXPECT_TRUE(session.UpdatePartnerState(RSStateTeardown));
    EXPECT_EQ(session.GetPartnerState(), RSStateTeardown);

    session.SetState(RSStateRunning);
    session.SetTeardownSource(RSTeardownWatchdog);
    EXPECT_EQ(session.GetState(), RSStateRunning);
    EXPECT_EQ(session.GetTeardownSource(), RSTeardownWatchdog);
}

}  // namespace
}  // namespace klremotesupport
