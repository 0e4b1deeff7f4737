#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "core/master/RSCmdType.h"
#include "gui/server/remotesupport/CStatefullSession.h"
#include "gui/server/remotesupport/RSPendingRequests.h"

namespace klremotesupport
{
namespace
{

struct Answer
{
    std::uint8_t received;
    std::uint8_t answers;
};

// Every pair of the protocol's response table; every other type of the
// class answers nothing.
const Answer kAnswers[] = {
    {2, 1},   {4, 3},   {6, 5},   {8, 7},   {50, 9},  {11, 10}, {13, 12}, {15, 13}, {21, 20},
    {23, 22}, {26, 25}, {28, 27}, {30, 29}, {32, 31}, {35, 34}, {37, 36}, {39, 38}, {43, 42},
    {45, 44}, {47, 46}, {52, 51}, {54, 53}, {56, 55}, {58, 58}, {62, 61}, {64, 63},
};

TEST(RSResponseTable, EachReceivedTypeAnswersItsRequestAndNoOtherTypeAnswers)
{
    std::set<int> answering;
    for (const auto& a : kAnswers)
    {
        EXPECT_EQ(AnsweredRequestType(a.received), std::optional<std::uint8_t>(a.answers))
            << "type " << int(a.received);
        answering.insert(a.received);
    }
    for (int type = 0; type < 256; ++type)
    {
        if (!answering.count(type))
        {
            EXPECT_EQ(AnsweredRequestType(static_cast<std::uint8_t>(type)), std::nullopt)
                << "type " << type;
        }
    }
}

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
