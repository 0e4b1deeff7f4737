/*
 * Checks that logins and direction changes reported to ClientSessionHistory reach the contact
 * list's connection history. The fixture installs callbacks that forward to the
 * CConnectionHistoryManager singleton, so a test acts on one class and reads the result from the
 * other. Both hold state that outlasts a single test, so the fixture empties the history before
 * and after each test and removes the callbacks at the end.
 */
#include "gui/client/controller/ClientSessionHistory.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/SettingsTestHome.h"

namespace klgui
{
namespace
{

// The outgoing side's history services over the contact list's real
// connection history, as the start-up installs them.
class ClientSessionHistoryTest : public ::testing::Test
{
protected:
    ClientSessionHistoryTest()
    {
        ClientSessionHistoryServices services;
        // This answer decides whether a login adds an entry, so a partner already in the history
        // is not added again.
        services.hasEntry = [](std::uint32_t partnerID)
        { return CConnectionHistoryManager::GetInstance()->GetEntry(partnerID).has_value(); };
        services.connectionAdded = [](std::uint32_t partnerID, std::uint32_t value1,
                                      std::uint32_t flag, std::uint32_t accountID,
                                      const std::wstring& name, const std::wstring& text27,
                                      const std::wstring& text28)
        {
            CConnectionHistoryManager::GetInstance()->AddConnection(
                partnerID, value1, flag, accountID, name, text27, text28);
        };
        services.directionChanged = [](std::uint32_t partnerID, bool initiatedHere)
        { CConnectionHistoryManager::GetInstance()->UpdateEntryState(partnerID, initiatedHere); };
        ClientSessionHistory::Install(services);
        CConnectionHistoryManager::GetInstance()->Clear();
        // The client ID is the key of the entry. The three codes arrive as value, flag and account
        // ID, here 1, 1 and 77, and partnerText4 fills both text 27 and text 28.
        param->outgoing.partnerClientID = 555;
        param->partnerCodes[0] = 1;
        param->partnerCodes[1] = 1;
        param->partnerCodes[2] = 77;
        param->partnerName = L"Ann";
        param->partnerText4 = L"Ann's laptop";
    }
    ~ClientSessionHistoryTest() override
    {
        // Empty services detach the callbacks, so code run after this test no longer writes to the
        // history.
        ClientSessionHistory::Install({});
        CConnectionHistoryManager::GetInstance()->Clear();
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<klshared::CConnectParam> param = klshared::CreateConnectParam(nullptr, false);
};

TEST_F(ClientSessionHistoryTest, ALoginAddsANewPartnerOnceAndNeverOneInTheLocalNetwork)
{
    ClientSessionHistory::RecordConnection(*param);
    auto entry = CConnectionHistoryManager::GetInstance()->GetEntry(555);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->historyValue1, 1u);
    EXPECT_EQ(entry->historyFlag, 1u);
    EXPECT_EQ(entry->accountID, 77u);
    EXPECT_EQ(entry->partnerName, L"Ann");
    EXPECT_EQ(entry->partnerText27, L"Ann's laptop");
    EXPECT_EQ(entry->partnerText28, L"Ann's laptop");

    // A known partner keeps its entry.
    param->partnerName = L"Bob";
    ClientSessionHistory::RecordConnection(*param);
    EXPECT_EQ(CConnectionHistoryManager::GetInstance()->GetEntry(555)->partnerName, L"Ann");

    // A fresh ID is used because 555 would be skipped as known anyway; with 556, only the local
    // network flag can keep the entry out.
    param->outgoing.partnerClientID = 556;
    param->lanConnection = true;
    ClientSessionHistory::RecordConnection(*param);
    EXPECT_FALSE(CConnectionHistoryManager::GetInstance()->GetEntry(556).has_value());
}

TEST_F(ClientSessionHistoryTest, EveryDirectionChangeTurnsTheEntryAndKeepsWhoAsked)
{
    ClientSessionHistory::RecordConnection(*param);
    // The one argument drives both flags: true sets the direction and the state flag, false clears
    // both.
    ClientSessionHistory::RecordDirectionChange(555, true);
    auto entry = CConnectionHistoryManager::GetInstance()->GetEntry(555);
    EXPECT_TRUE(entry->directionFlag);
    EXPECT_TRUE(entry->stateFlag);
    ClientSessionHistory::RecordDirectionChange(555, false);
    // The entry is fetched again, so the check does not depend on the earlier result following the
    // change.
    entry = CConnectionHistoryManager::GetInstance()->GetEntry(555);
    EXPECT_FALSE(entry->directionFlag);
    EXPECT_FALSE(entry->stateFlag);
    // Without services nothing is kept, and nothing fails.
    ClientSessionHistory::Install({});
    // Each callback is empty now, so calling one unchecked would throw std::bad_function_call and
    // fail the test.
    ClientSessionHistory::RecordDirectionChange(555, true);
    ClientSessionHistory::RecordConnection(*param);
    EXPECT_FALSE(ClientSessionHistory::GetSignedInAccount().has_value());
}

}  // namespace
}  // namespace klgui
