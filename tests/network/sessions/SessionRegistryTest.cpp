// The session registry: IDs, lookups of records that are gone, the OS-session
// lists, closing everything and the report of the last finished session.
#include <gtest/gtest.h>

#include <set>

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/IpcSessionAdapter.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"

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
    CloseSessionsOfOSSession(9002, 12);
    EXPECT_TRUE(third->setup->sessionControl->IsFinished());
    EXPECT_FALSE(first->setup->sessionControl->IsFinished());
    Registry().CloseAllSessions(10);
    EXPECT_TRUE(first->setup->sessionControl->IsFinished());
    EXPECT_TRUE(second->setup->sessionControl->IsFinished());
    // None of them had a live carrier: each end was the last one.
    EXPECT_EQ(Registry().GetNumberOfOpenSessions(), 0U);
    EXPECT_EQ(environment.LastSessionTerminated().size(), 3U);
}

}  // namespace registrytest
}  // namespace klnetwork
