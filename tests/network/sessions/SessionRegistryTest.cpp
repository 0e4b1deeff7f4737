// The session registry: IDs, lookups of records that are gone, the OS-session
// lists, closing everything and the report of the last finished session.
#include <gtest/gtest.h>

#include <set>

#include "core/identity/SessionIdentifier.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/OSSessionControl.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/IpcSessionAdapter.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/network/SessionFakes.h"

namespace klnetwork
{
namespace registrytest
{
KLSessionInformationManager& Registry()
{
    return KLSessionInformationManager::GetInstance();
}

TEST(SessionRegistryTest, IDsAreNonZeroAndUniqueAndATakenRequestIsReplaced)
{
    kltest::SessionEnvironmentDouble environment;
    std::vector<std::shared_ptr<KLSessionInformation>> held;
    std::set<std::uint32_t> ids;
    for (int index = 0; index < 50; ++index)
    {
        held.push_back(Registry().CreateSession(0));
        EXPECT_NE(held.back()->sessionID, 0U);
        ids.insert(held.back()->sessionID);
    }
    EXPECT_EQ(ids.size(), held.size());

    const std::uint32_t taken = held.front()->sessionID;
    const auto again = Registry().CreateSession(taken);
    EXPECT_NE(again->sessionID, taken);
    EXPECT_NE(again->sessionID, 0U);

    // A free requested ID is kept.
    std::uint32_t free = 0x7654321;
    while (ids.count(free) != 0 || free == again->sessionID)
    {
        ++free;
    }
    EXPECT_EQ(Registry().CreateSession(free)->sessionID, free);
}

TEST(SessionRegistryTest, AReleasedRecordIsStillRegisteredButEmptyAndAnUnknownIDIsLogged)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto session = Registry().CreateSession(0);
    const std::uint32_t id = session->sessionID;
    ASSERT_TRUE(Registry().FindSessionByKLSessionID(id).has_value());
    EXPECT_EQ(*Registry().FindSessionByKLSessionID(id), session);
    EXPECT_NE(FindRegisteredSession(id), nullptr);

    session.reset();
    const auto gone = Registry().FindSessionByKLSessionID(id);
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(*gone, nullptr);
    EXPECT_EQ(FindRegisteredSession(id), nullptr);
    EXPECT_EQ(log.CountContaining("not found"), 0U);

    std::uint32_t unknown = id + 1;
    while (Registry().FindSessionByKLSessionID(unknown).has_value())
    {
        ++unknown;
    }
    EXPECT_TRUE(
        log.WaitForLine("KLSessionInformationManager::FindSessionByKLSessionID(): "
                        "sessionID=" +
                        std::to_string(unknown) + " not found"));
}

TEST(SessionRegistryTest, AMeetingIsFoundByItsNumberAndNotBySupportSessionsOfTheSameNumber)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto support = Registry().CreateSession(0);
    support->sessionIdentifier = klhelper::SupportSessionIdentifier(L"s123456789");
    EXPECT_FALSE(Registry().FindSessionByKLMeetingID(123456789).has_value());
    EXPECT_TRUE(log.WaitForLine("FindSessionByKLMeetingID(): meetingId=123456789 not found"));

    auto meeting = Registry().CreateSession(0);
    meeting->sessionIdentifier = klhelper::MeetingIdentifier(L"m123-456-789");
    auto found = Registry().FindSessionByKLMeetingID(123456789);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, meeting);
    found.reset();
    meeting.reset();
    EXPECT_FALSE(Registry().FindSessionByKLMeetingID(123456789).has_value());
}

TEST(SessionRegistryTest, SessionsAreListedByOSSessionAndClosedTogether)
{
    kltest::SessionEnvironmentDouble environment;
    auto first = Registry().CreateSession(0);
    auto second = Registry().CreateSession(0);
    auto third = Registry().CreateSession(0);
    first->osSession = 9001;
    second->osSession = 9001;
    third->osSession = 9002;

    const auto of9001 = Registry().GetSessions(9001);
    EXPECT_EQ(of9001.size(), 2U);
    for (const auto& session : of9001)
    {
        EXPECT_EQ(session->osSession, 9001);
    }
    EXPECT_EQ(Registry().GetSessions(9002),
              std::vector<std::shared_ptr<KLSessionInformation>>{third});
    EXPECT_GE(Registry().GetSessions(-1).size(), 3U);

    // Without a transport session a close finishes at once; the IPC
    // server's adapter closes only the sessions of the OS session it names.
    Registry().GetOSSessionControl()->TerminateWindowsSession(9002, 12);
    EXPECT_TRUE(third->setup->sessionControl->IsFinished());
    EXPECT_FALSE(first->setup->sessionControl->IsFinished());
    Registry().CloseAllSessions(10);
    EXPECT_TRUE(first->setup->sessionControl->IsFinished());
    EXPECT_TRUE(second->setup->sessionControl->IsFinished());
    // None of them had a live carrier: each end was the last one.
    EXPECT_EQ(Registry().GetNumberOfOpenSessions(), 0U);
    EXPECT_EQ(environment.LastSessionTerminated().size(), 3U);
}

TEST(SessionRegistryTest, TheConsoleSwitchMovesSharedRemoteControlAndClosesTheOthers)
{
    kltest::SessionEnvironmentDouble environment;
    auto shared = Registry().CreateSession(0);
    shared->osSession = 9601;
    shared->interfaceTarget = IPCHandler::kMaskDesktop;
    shared->connectionMode = 1;
    shared->partnerID2 = 5550001;
    auto transfer = Registry().CreateSession(0);
    transfer->osSession = 9602;
    transfer->interfaceTarget = IPCHandler::kMaskDesktop;
    transfer->connectionMode = 5;
    auto atTarget = Registry().CreateSession(0);
    atTarget->osSession = 9501;
    atTarget->interfaceTarget = IPCHandler::kMaskDesktop;
    atTarget->connectionMode = 1;

    // A desktop process that started in 9501 (through the IPC server's
    // adapter, without closing the others): only the shared session moves.
    IpcServerNeighbours neighbours;
    neighbours.SwitchDesktopSession(-1, 9501, 0);
    EXPECT_EQ(shared->osSession, 9501);
    EXPECT_FALSE(transfer->setup->sessionControl->IsFinished());
    const auto notices = environment.SentOfType(2, 4);
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_EQ(notices[0].osSession, 9601);
    EXPECT_EQ(notices[0].mask, 6U);
    EXPECT_EQ(notices[0].command.GetParamUChar(1).second, 1);
    EXPECT_EQ(environment.Dropped(),
              (std::vector<std::pair<int, std::uint32_t>>{{9601, shared->sessionID}}));
    const auto descriptions = environment.SentOfType(2, 3);
    ASSERT_EQ(descriptions.size(), 1U);
    EXPECT_EQ(descriptions[0].osSession, 9501);
    EXPECT_EQ(descriptions[0].mask, 4U);
    EXPECT_EQ(descriptions[0].command.GetParamUInt(1).second, 5550001U);
    EXPECT_EQ(descriptions[0].command.GetParamUInt(2).second, 1U);
    EXPECT_EQ(descriptions[0].command.GetParamUInt(252).second, shared->sessionID);

    // The IPC server's type 31 closes the others: the file transfer of
    // another OS session ends with 8; nothing is left to move.
    neighbours.SwitchDesktopSession(-1, 9501, 1);
    EXPECT_TRUE(transfer->setup->sessionControl->IsFinished());
    EXPECT_TRUE(transfer->setup->sessionControl->IsClosing());
    EXPECT_FALSE(atTarget->setup->sessionControl->IsFinished());
    EXPECT_FALSE(shared->setup->sessionControl->IsFinished());
    EXPECT_FALSE(Registry().GetOSSessionControl()->SwitchDesktopSession(9501, false));
}

TEST(SessionRegistryTest, AnOSSessionsSweepsReachItsSessionsInBothDirectionsAndNoOthers)
{
    kltest::SessionEnvironmentDouble environment;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    struct Member
    {
        int osSession;
        bool initiator;
        std::shared_ptr<KLSessionInformation> session;
    };
    std::vector<Member> members = {
        {9701, true, nullptr}, {9701, false, nullptr}, {9702, false, nullptr}};
    for (Member& member : members)
    {
        member.session = Registry().CreateSession(0);
        member.session->osSession = member.osSession;
        member.session->setup->initiator = member.initiator;
        // Both processes of the OS session are synchronised.
        member.session->participantManager->Synchronize(6);
    }
    const auto control = Registry().GetOSSessionControl();

    // A process of 9701 went away: its type leaves the sessions of 9701.
    control->RemoveSubscriberProcessesInOSSession(4, 9701);
    for (const Member& member : members)
    {
        EXPECT_EQ(member.session->participantManager->GetSubscribers(),
                  member.osSession == 9701 ? 2U : 6U);
    }

    // No OS session is not every OS session.
    control->TerminateWindowsSession(-1, 12);
    EXPECT_FALSE(members[2].session->setup->sessionControl->IsFinished());

    control->TerminateWindowsSession(9701, 12);
    for (const Member& member : members)
    {
        EXPECT_EQ(member.session->setup->sessionControl->IsFinished(), member.osSession == 9701);
    }
    EXPECT_EQ(log.CountContaining("TerminateWindowsSession(): terminating KLSession " +
                                  std::to_string(members[0].session->sessionID) +
                                  " in WindowsSession 9701 isOutgoing: 1"),
              1U);
    EXPECT_EQ(log.CountContaining("TerminateWindowsSession(): terminating KLSession " +
                                  std::to_string(members[1].session->sessionID) +
                                  " in WindowsSession 9701 isOutgoing: 0"),
              1U);
    // Without a connected session none of them is open.
    EXPECT_FALSE(control->HasOpenSession(9702));

    // Closing an OS session's shared sessions ends only those aimed at the
    // desktop process; the answer says whether any was closed.
    const struct
    {
        int osSession;
        std::uint32_t target;
        bool ends;
    } shared[] = {{9703, IPCHandler::kMaskInterface, false},
                  {9703, IPCHandler::kMaskDesktop, true},
                  {9704, IPCHandler::kMaskInterface, false}};
    std::vector<std::shared_ptr<KLSessionInformation>> sharedSessions;
    for (const auto& row : shared)
    {
        sharedSessions.push_back(Registry().CreateSession(0));
        sharedSessions.back()->osSession = row.osSession;
        sharedSessions.back()->interfaceTarget = row.target;
    }
    EXPECT_FALSE(control->TerminateSharedSessions(-1, 8));
    EXPECT_FALSE(control->TerminateSharedSessions(9704, 8));
    EXPECT_TRUE(control->TerminateSharedSessions(9703, 8));
    for (std::size_t i = 0; i < sharedSessions.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sharedSessions[i]->setup->sessionControl->IsFinished(), shared[i].ends);
    }
}

}  // namespace registrytest
}  // namespace klnetwork
