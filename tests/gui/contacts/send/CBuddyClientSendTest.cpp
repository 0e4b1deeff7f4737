#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/send/CBuddyClientSend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/master/InstantSupportData.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "crypto/ciphers/CipherSelection.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/send/BuddyClientSendInterface.h"
#include "gui/contacts/send/BuddyCommandValues.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klgui::CBuddyClientReceive;
using klgui::CBuddyClientSend;

class CBuddyClientSendTest : public ::testing::Test
{
protected:
    CBuddyClientSendTest()
    {
        klbuddytypes::tAccountProperties account;
        account.accountID = 31;
        account.sessionID = 32;
        account.loginProof = klhelper::ByteArrayTuple::Copy("blob", 4);
        m_server.Root().SetAccountProperties(account);
    }

    std::vector<kltest::FakeIpcEndpoint::Sent> Sent() { return m_server.Endpoint().TakeSent(); }

    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
};

TEST_F(CBuddyClientSendTest, ARequestCarriesTheAccountEnvelopeAndItsOwnNumber)
{
    klhelper::BCommand numbered(132);
    numbered.AddParamUInt(255, 4242);
    numbered.AddParamUInt(249, 1);
    EXPECT_EQ(4242u, CBuddyClientSend::SendRequest(numbered, true, {}));
    const std::uint32_t fresh = CBuddyClientSend::QueryInstantSupport(99);
    EXPECT_NE(0u, fresh);
    EXPECT_NE(4242u, fresh);

    const auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(4242u, sent[0].command.GetParamUInt(255).second);
    EXPECT_EQ(fresh, sent[1].command.GetParamUInt(255).second);
    for (const auto& request : sent)
    {
        EXPECT_EQ(1u, request.mask);
        EXPECT_EQ(std::make_pair(4u, 3u), request.command.GetParamUInt(249));
        EXPECT_EQ(std::make_pair(1u, std::uint8_t{3}), request.command.GetParamUChar(254));
    }
    EXPECT_EQ(std::make_pair(4u, 31u), sent[1].command.GetParamUInt(6));
    EXPECT_EQ(std::make_pair(4u, 32u), sent[1].command.GetParamUInt(22));
    EXPECT_EQ(4u, sent[1].command.GetParam(93).Length());
    EXPECT_EQ(2u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, RefusedPreconditionsSendNothing)
{
    EXPECT_EQ(0u, CBuddyClientSend::QueryInstantSupport(0));
    EXPECT_EQ(0u, CBuddyClientSend::RequestCreateInstantSupport(0, false, {}));
    klhelper::InstantSupportData data;
    EXPECT_EQ(0u, CBuddyClientSend::RequestModifyInstantSupport(data, 0x8));
    data.identifier = klhelper::SupportSessionIdentifier(5);
    EXPECT_EQ(0u, CBuddyClientSend::RequestModifyInstantSupport(data, 0));
    // No machine ID yet: the temporary contact cannot sign in.
    EXPECT_EQ(0u, CBuddyClientSend::PockethelpAccountLogin());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(0u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, OneTimeOutTenSecondsAfterTheLastRequestGivesUpBoth)
{
    int dropped = 0;
    CBuddyClientSend::QueryInstantSupport(1, {}, [&] { ++dropped; });
    m_server.AdvanceClock(std::chrono::milliseconds(4000));
    CBuddyClientSend::QueryInstantSupport(2, {}, [&] { ++dropped; });
    m_server.AdvanceClock(std::chrono::milliseconds(9999));
    EXPECT_EQ(0, dropped);
    EXPECT_EQ(2u, CBuddyClientReceive::PendingRequestCount());
    m_server.AdvanceClock(std::chrono::milliseconds(1));
    EXPECT_EQ(2, dropped);
    EXPECT_EQ(0u, CBuddyClientReceive::PendingRequestCount());
}

TEST_F(CBuddyClientSendTest, AnAnswerCallsItsRequestsCallbackOnceAndUnknownNumbersNothing)
{
    m_server.sessions[7] = {1, 5, L""};
    int answers = 0;
    CBuddyClientSend::QueryInstantSupport(
        7,
        [&](const klbuddytypes::BuddyResponse& response, const klhelper::InstantSupportData& data)
        {
            ++answers;
            EXPECT_TRUE(response.Succeeded());
            EXPECT_EQ(132, response.requestType);
            EXPECT_EQ(7, data.identifier.GetNumber());
        });
    m_server.Pump();
    const klhelper::BCommand request = m_server.Requests().at(0);
    m_server.AnswerRequest(request);
    klhelper::BCommand stranger(157);
    stranger.AddParamUInt(1, 0xdead);
    CBuddyClientReceive::ProcessCommand(stranger);
    EXPECT_EQ(1, answers);
}

// What a parameter of a sent request must hold.
struct Expected
{
    enum Kind
    {
        kUInt,
        kFlag,
        kText,
        kPresent,
        kAbsent
    };
    std::uint8_t number;
    Kind kind;
    std::uint32_t value = 0;
    std::wstring text;
};

Expected UInt(std::uint8_t number, std::uint32_t value)
{
    return {number, Expected::kUInt, value, {}};
}
Expected Flag(std::uint8_t number, bool value)
{
    return {number, Expected::kFlag, value ? 1u : 0u, {}};
}
Expected Text(std::uint8_t number, std::wstring text)
{
    return {number, Expected::kText, 0, std::move(text)};
}
Expected Present(std::uint8_t number)
{
    return {number, Expected::kPresent, 0, {}};
}
Expected Absent(std::uint8_t number)
{
    return {number, Expected::kAbsent, 0, {}};
}

void ExpectParameters(const klhelper::BCommand& command, const std::vector<Expected>& expected)
{
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(int(e.number));
        switch (e.kind)
        {
            case Expected::kUInt:
                EXPECT_EQ(command.GetParamUInt(e.number), std::make_pair(4u, e.value));
                break;
            case Expected::kFlag:
                EXPECT_EQ(command.GetParamBool(e.number), std::make_pair(1u, e.value != 0));
                break;
            case Expected::kText:
                EXPECT_EQ(command.GetParamString(e.number).second, e.text);
                EXPECT_TRUE(command.HasParam(e.number));
                break;
            case Expected::kPresent:
                EXPECT_TRUE(command.HasParam(e.number));
                break;
            case Expected::kAbsent:
                EXPECT_FALSE(command.HasParam(e.number));
                break;
        }
    }
}

// The account envelope: 6, 22 and 93 of the signed-in account.
const std::vector<Expected> kAccountEnvelope = {UInt(6, 31), UInt(22, 32), Present(93)};
const std::vector<Expected> kPlainEnvelope = {Absent(6), Absent(22), Absent(93)};

class CBuddyClientRequestTest : public CBuddyClientSendTest
{
protected:
    CBuddyClientRequestTest()
    {
        m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(std::int32_t{1000001}));
        AddGroup(40, L"Friends", false);
        AddGroup(41, L"Mirror", true);
    }

    void AddGroup(std::uint32_t id, const std::wstring& name, bool externalSync)
    {
        klbuddytypes::GroupRecord group;
        group.groupID = id;
        group.name = name;
        group.externalSync = externalSync;
        ASSERT_TRUE(m_server.Root().AddGroup(group));
    }
};

TEST_F(CBuddyClientRequestTest, EachRequestLeavesWithItsTypeEnvelopeAndParameters)
{
    struct Case
    {
        const char* name;
        std::function<std::uint32_t()> send;
        std::uint8_t type;
        bool account;
        std::vector<Expected> parameters;
    };
    klbuddytypes::GroupRecord fresh;
    fresh.name = L"New";
    klbuddytypes::GroupRecord collapsed = fresh;
    collapsed.expandState = 2;
    collapsed.connectionProperties.Set(57, 7);
    klbuddytypes::ContactRecord contact;
    contact.smartAccess = 6;
    contact.connectionProperties.Set(68, 3);
    klgui::CBListRoot::AccountChange change;
    change.displayName = L"Me";
    change.options = std::make_shared<klbuddytypes::AccountOptions>();
    change.options->SetOptions(0x80, true);
    change.removedBlocked = {L"old"};
    const Case cases[] = {
        {"rename",
         [] { return CBuddyClientSend::RequestRenameBuddy(5, L"Bob"); },
         13,
         true,
         {UInt(18, 5), Text(9, L"Bob")}},
        {"had a connection",
         [] { return CBuddyClientSend::RequestSetHadConnection(5, true); },
         25,
         true,
         {UInt(18, 5), Flag(50, true), Absent(28), Absent(35), Absent(36)}},
        {"smart access",
         [] { return CBuddyClientSend::RequestChangeSmartAccess(5, 6); },
         25,
         true,
         {UInt(18, 5), UInt(28, 6), Absent(50)}},
        {"list again", [] { return CBuddyClientSend::RequestBuddyList(); }, 18, true, {}},
        {"delete", [] { return CBuddyClientSend::RequestDeleteBuddy(5); }, 7, true, {UInt(18, 5)}},
        {"account change",
         [&] { return CBuddyClientSend::RequestChangeAccount(change); },
         16,
         true,
         {Text(33, L"Me"), UInt(38, 0x80), Present(42), Absent(23), Absent(41), Absent(114)}},
        {"add group, fresh record",
         [&] { return CBuddyClientSend::RequestAddGroup(fresh); },
         10,
         true,
         {Text(10, L"New"), UInt(65, 0), Absent(89), Absent(57)}},
        {"add group, collapsed",
         [&] { return CBuddyClientSend::RequestAddGroup(collapsed); },
         10,
         true,
         {Absent(65), UInt(57, 7), Absent(58)}},
        {"add by group id and name",
         [&]
         {
             return CBuddyClientSend::RequestAddBuddy(1000002, L"", 0, L"Desk", L"Friends", 41,
                                                      contact, false);
         },
         6,
         true,
         {UInt(17, 41), Absent(10), Text(9, L"Desk"), UInt(7, 1000002), Flag(50, false),
          UInt(28, 6), UInt(68, 3), Absent(8), Absent(24), Absent(35), Absent(36)}},
        {"add by group name, case ignored",
         [&]
         {
             return CBuddyClientSend::RequestAddBuddy(0, L"bob@example.org", 77, L"Bob", L"fRIENDS",
                                                      0, contact, false);
         },
         6,
         true,
         {UInt(17, 40), Absent(10), Text(8, L"bob@example.org"), UInt(24, 77), Absent(7),
          Absent(50)}},
        {"add into a new group, a mirrored one asked",
         [&] {
             return CBuddyClientSend::RequestAddBuddy(0, L"", 0, L"Nobody", L"Friends", 0, contact,
                                                      true);
         },
         6,
         true,
         {Absent(17), Text(10, L"Friends"), Absent(89), Absent(7), Absent(8), Absent(24),
          UInt(28, 6)}},
        {"clear the blacklist",
         [] { return CBuddyClientSend::RequestClearMachineBlacklist(); },
         55,
         false,
         {Flag(51, true), UInt(16, 1000001)}},
        {"end the temporary session",
         [] { return CBuddyClientSend::EndPockethelpAccountSession(91, 92); },
         5,
         false,
         {UInt(16, 1000001)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint32_t number = c.send();
        ASSERT_NE(0u, number);
        const auto sent = Sent();
        ASSERT_EQ(1u, sent.size());
        const klhelper::BCommand& request = sent[0].command;
        EXPECT_EQ(c.type, request.GetCommandType());
        EXPECT_EQ(1u, sent[0].mask);
        EXPECT_EQ(std::make_pair(4u, number), request.GetParamUInt(255));
        EXPECT_EQ(std::make_pair(4u, 3u), request.GetParamUInt(249));
        EXPECT_EQ(std::make_pair(1u, std::uint8_t{3}), request.GetParamUChar(254));
        if (c.type != 5)
        {
            ExpectParameters(request, c.account ? kAccountEnvelope : kPlainEnvelope);
        }
        ExpectParameters(request, c.parameters);
    }
    // The given session of type 5 instead of the account's.
    CBuddyClientSend::EndPockethelpAccountSession(91, 92);
    ExpectParameters(Sent().at(0).command, {UInt(6, 91), UInt(22, 92), Absent(93)});
}

TEST_F(CBuddyClientRequestTest, AComputerKnownFromTheConnectionHistoryIsAddedAsHadAConnection)
{
    const auto history = klgui::CConnectionHistoryManager::GetInstance();
    history->AddConnection(1000003, 0, 0, 0, L"", L"", L"");
    klbuddytypes::ContactRecord contact;
    CBuddyClientSend::RequestAddBuddy(1000003, L"", 0, L"Known", L"", 40, contact, false);
    history->Clear();
    ExpectParameters(Sent().at(0).command, {UInt(7, 1000003), Flag(50, true)});
}

TEST_F(CBuddyClientRequestTest, TheSecondPathAndTheClientInformationAreNotRegistered)
{
    m_settings.Set(L"HideOnlineStateOfKL", klhelper::PropertyValue(true));
    Sent();  // the settings change itself
    klhelper::BCommand message(38);
    message.AddParamUInt(249, 1);
    EXPECT_NE(0u, CBuddyClientSend::SendWithCallback(
                      message, [](const klhelper::BCommand&, int) {}, 30));
    const std::uint32_t info = CBuddyClientSend::SendClientInfo(true);
    CBuddyClientSend::SendClientInfo(false);
    EXPECT_EQ(0u, CBuddyClientReceive::PendingRequestCount());

    const auto sent = Sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_TRUE(sent[0].withCallback);
    EXPECT_EQ(30u, sent[0].timeoutSeconds);
    ExpectParameters(sent[0].command, {UInt(249, 1), Present(255), Absent(6)});
    const klhelper::BCommand& withFlag = sent[1].command;
    EXPECT_EQ(32, withFlag.GetCommandType());
    EXPECT_EQ(std::make_pair(4u, info), withFlag.GetParamUInt(255));
    ExpectParameters(withFlag, {UInt(1, 1000001), Flag(2, true), Present(3), Present(4),
                                Absent(249), Absent(6), Absent(22)});
    EXPECT_EQ(std::make_pair(1u, std::uint8_t{3}), withFlag.GetParamUChar(254));
    ExpectParameters(sent[2].command, {Absent(2), Present(3)});
}

TEST_F(CBuddyClientRequestTest, RequestsOnEntriesTheTreeDoesNotKnowAreNotSent)
{
    EXPECT_EQ(0u, CBuddyClientSend::RequestChangeNote(404, L"note"));
    EXPECT_EQ(0u, CBuddyClientSend::RequestChangeBuddyPassword(404, L"secret"));
    // Signed in, but no group needs its expand state reported.
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    EXPECT_EQ(0u, CBuddyClientSend::UpdateExpandedGroups({}, {}));
    EXPECT_FALSE(log.Contains("UpdateExpandedGroups"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CBuddyClientRequestTest, ExpandStatesAreNotSentWithoutASession)
{
    klbuddytypes::tAccountProperties account;
    account.accountID = 31;
    m_server.Root().SetAccountProperties(account);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_EQ(0u, CBuddyClientSend::UpdateExpandedGroups());
    EXPECT_TRUE(log.Contains(
        " CBuddyClientSend::UpdateExpandedGroups: m_accountID not 0, m_sessionID is 0"));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CBuddyClientRequestTest, AGroupKeyAccountWithoutEncryptionAddsNothing)
{
    klbuddytypes::tAccountProperties account = m_server.Root().GetAccountProperties();
    account.encryptionMode = 1;
    m_server.Root().SetAccountProperties(account);
    klbuddytypes::ContactRecord contact;
    {
        kltest::LogFileCapture log(klhelper::LogLevelError);
        EXPECT_EQ(0u, CBuddyClientSend::RequestAddBuddy(1000002, L"", 0, L"Desk", L"", 40, contact,
                                                        false));
        EXPECT_TRUE(log.Contains("CBuddyClientSend::RequestAddBuddy: encryption is NULL!"));
    }
    klbuddytypes::GroupRecord group;
    group.name = L"New";
    EXPECT_EQ(0u, CBuddyClientSend::RequestAddGroup(group));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CBuddyClientRequestTest, TheBridgeMapsItsArgumentsOntoTheRequests)
{
    BuddyClientSendInterface bridge;
    EXPECT_EQ(6u, bridge.RequestChangeSmartAccessInOfBuddyWithId(5, true));
    EXPECT_EQ(0u, bridge.RequestChangeSmartAccessInOfBuddyWithId(5, false));
    bridge.RequestAddGroupWithName(L"Fresh");
    // Group 0 with a name: the name decides; a group id wins over a name.
    bridge.RequestAddBuddyWithQuorlixId(1000002, 0, L"friends", L"", L"A", L"", L"", 0);
    bridge.RequestAddBuddyWithQuorlixId(1000002, 41, L"Friends", L"", L"B", L"", L"", 0);
    bridge.RequestAddBuddyWithQuorlixId(1000002, 0, L"Elsewhere", L"", L"C", L"", L"", 0);
    const auto sent = Sent();
    ASSERT_EQ(6u, sent.size());
    ExpectParameters(sent[0].command, {UInt(28, 6)});
    ExpectParameters(sent[1].command, {UInt(28, 0)});
    ExpectParameters(sent[2].command, {Text(10, L"Fresh"), UInt(65, 0)});
    ExpectParameters(sent[3].command, {UInt(17, 40), Absent(10)});
    ExpectParameters(sent[4].command, {UInt(17, 41), Absent(10)});
    ExpectParameters(sent[5].command, {Absent(17), Text(10, L"Elsewhere")});
}

// An account with group keys: its key chain, made once, and a client
// signed in with it.
class CBuddyClientEncryptedRequestTest : public CBuddyClientRequestTest
{
protected:
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(L"account password", 0);
    }

    CBuddyClientEncryptedRequestTest()
    {
        m_encryption->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        m_encryption->CreateGroupKey(40);
        m_server.Root().SetEncryption(m_encryption);
        klbuddytypes::tAccountProperties account = m_server.Root().GetAccountProperties();
        account.encryptionMode = 1;
        m_server.Root().SetAccountProperties(account);
    }

    static std::optional<klencrypt::BuddyDataEncryption::AccountKeys> s_keys;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_encryption =
        std::make_shared<klencrypt::BuddyDataEncryption>(L"account password");
};

std::optional<klencrypt::BuddyDataEncryption::AccountKeys> CBuddyClientEncryptedRequestTest::s_keys;

TEST_F(CBuddyClientEncryptedRequestTest, ANewContactsSecretsLeaveEncryptedForItsGroup)
{
    klbuddytypes::ContactRecord contact;
    contact.password = L"desk password";
    contact.note = L"by the window";
    ASSERT_NE(0u,
              CBuddyClientSend::RequestAddBuddy(1000002, L"", 0, L"Desk", L"", 40, contact, false));
    EXPECT_TRUE(contact.password.empty());
    const klhelper::BCommand request = Sent().at(0).command;
    EXPECT_EQ(m_encryption->DecryptForGroup(40, request.GetParam(35)), L"desk password");
    EXPECT_EQ(m_encryption->DecryptForGroup(40, request.GetParam(36)), L"by the window");
    EXPECT_FALSE(request.HasParam(89));
}

// A contact in a new group: the group's key travels with it, wrapped with
// the account key, and the secrets are encrypted with that key.
TEST_F(CBuddyClientEncryptedRequestTest, ANewGroupBringsTheKeyItsSecretsAreEncryptedWith)
{
    klbuddytypes::ContactRecord contact;
    contact.password = L"desk password";
    ASSERT_NE(0u, CBuddyClientSend::RequestAddBuddy(1000002, L"", 0, L"Desk", L"Office", 0, contact,
                                                    false));
    const klhelper::BCommand request = Sent().at(0).command;
    ExpectParameters(request, {Text(10, L"Office"), Absent(17), Present(89)});
    const klencrypt::StoredDataKeyHandle groupKey(
        m_encryption->GetAccountKeyHandle(), request.GetParam(89), klencrypt::BlockCipherModeCBC);
    EXPECT_EQ(groupKey.DecryptString(request.GetParam(35), klencrypt::BlockCipherModeCBC),
              L"desk password");
}

TEST_F(CBuddyClientEncryptedRequestTest, AChangedComputerPasswordAlsoReachesTheManager)
{
    klbuddytypes::EntryRecord computer;
    computer.entryID = 12;
    computer.groupID = 40;
    computer.clientID = 1000002;
    computer.alias = L"Desk";
    ASSERT_TRUE(m_server.Root().AddBuddy(computer));
    m_settings.Set(L"ExtCommunicationEnabled", klhelper::PropertyValue(true));
    Sent();
    m_server.Endpoint().SetConnectedPeerTypes(1 | 16);
    ASSERT_NE(0u, CBuddyClientSend::RequestChangeBuddyPassword(12, L"new password"));
    ASSERT_NE(0u, CBuddyClientSend::RequestChangeNote(12, L"a note"));
    const auto sent = Sent();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(16u, sent[0].mask);
    ExpectParameters(sent[0].command, {UInt(18, 12), UInt(16, 1000002), Text(9, L"Desk"),
                                       UInt(17, 40), Text(35, L"new password")});
    EXPECT_EQ(1u, sent[1].mask);
    ExpectParameters(sent[1].command, {UInt(18, 12), Absent(36)});
    EXPECT_EQ(m_server.Root().DecryptString(sent[1].command.GetParam(35), 40), L"new password");
    EXPECT_EQ(m_server.Root().DecryptString(sent[2].command.GetParam(36), 40), L"a note");
}

TEST_F(CBuddyClientRequestTest, TheTreeSendsItsAccountChangesAndExpandStatesThroughTheRequests)
{
    CBuddyClientSend::ConnectTreeSenders(m_server.Root());
    klbuddytypes::tAccountProperties changed = m_server.Root().GetAccountProperties();
    changed.displayName = L"New name";
    EXPECT_NE(0u, m_server.Root().SetAccountProperties(changed, true));
    // Both groups came without a server expand state: both are reported.
    m_server.Root().UpdateExpandedGroups();
    const auto sent = Sent();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(16, sent[0].command.GetCommandType());
    ExpectParameters(sent[0].command, {Text(33, L"New name"), Absent(41), Absent(42)});
    EXPECT_EQ(69, sent[1].command.GetCommandType());
    std::vector<std::uint32_t> reported = klgui::BuddyValues::ReadNumberList(sent[1].command, 66);
    const auto collapsed = klgui::BuddyValues::ReadNumberList(sent[1].command, 67);
    reported.insert(reported.end(), collapsed.begin(), collapsed.end());
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{40, 41}));
    ExpectParameters(sent[1].command, kAccountEnvelope);
}

TEST_F(CBuddyClientRequestTest, AConfirmedDeleteOfATreeContactNamesItsAccount)
{
    klbuddytypes::EntryRecord contact;
    contact.entryID = 12;
    contact.groupID = 40;
    contact.accountID = 77;
    ASSERT_TRUE(m_server.Root().AddBuddy(contact));
    // The server knows the contact too, or it refuses the delete.
    kltest::ContactListServiceModel::Entry known;
    known.entryId = 12;
    known.groupId = 40;
    known.accountID = 77;
    m_server.model.ListOf(0).entries[12] = known;
    std::vector<std::uint32_t> deleted;
    boost::signals2::scoped_connection connection =
        CBuddyClientReceive::ConnectBuddyCommandReceived(
            [&](CBuddyClientReceive::eCmd event, const klgui::BuddyEventPayload& payload)
            {
                if (event == CBuddyClientReceive::BC_CONTACT_DELETED)
                {
                    deleted.push_back(payload.As<std::uint32_t>());
                }
            });
    ASSERT_NE(0u, CBuddyClientSend::RequestDeleteBuddy(12));
    m_server.Pump();
    EXPECT_EQ(deleted, std::vector<std::uint32_t>{77});
}

}  // namespace
