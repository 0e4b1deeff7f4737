#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "crypto/account/BuddyDataEncryption.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/receive/CBuddyClientReceiveResponses.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/BuddyListDataWriter.h"

namespace klgui
{
namespace
{

using kltest::BuddyListDataWriter;
using Receive = CBuddyClientReceive;

constexpr const wchar_t* kAccountPassword = L"list-download-password";
constexpr std::uint32_t kAccountID = 4711;

// The events the download raised, in order; the flags of BC_BLOCK_REFRESH
// and the ids of the group and selection events beside them.
struct EventLog
{
    EventLog()
    {
        connection = Receive::ConnectBuddyCommandReceived(
            [this](Receive::eCmd event, const BuddyEventPayload& payload)
            {
                events.push_back(event);
                if (event == Receive::BC_BLOCK_REFRESH)
                {
                    blocks.push_back(payload.As<bool>());
                }
                if (event == Receive::BC_SELECT_LAST_BUDDY || event == Receive::BC_INSERT_GROUP)
                {
                    ids.push_back(payload.As<std::uint32_t>());
                }
            });
    }
    ~EventLog() { connection.disconnect(); }

    std::size_t Count(Receive::eCmd event) const
    {
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }

    boost::signals2::connection connection;
    std::vector<Receive::eCmd> events;
    std::vector<bool> blocks;
    std::vector<std::uint32_t> ids;
};

class ListDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_keys = klencrypt::BuddyDataEncryption::CreateAccountKeys(kAccountPassword, 0);
    }
    static std::shared_ptr<klencrypt::BuddyDataEncryption> SignIn()
    {
        auto account = std::make_shared<klencrypt::BuddyDataEncryption>(kAccountPassword);
        account->SetEncryptedAccountKey(s_keys->keyWrappedByPassword);
        return account;
    }

    // The account with group keys (or the legacy cipher) and, when given,
    // its encryption object.
    void UseAccount(bool groupKeys, std::shared_ptr<klencrypt::BuddyDataEncryption> encryption)
    {
        klbuddytypes::tAccountProperties account;
        account.accountID = kAccountID;
        account.sessionID = 2;
        account.encryptionMode = groupKeys ? 1 : 0;
        m_server.Root().SetAccountProperties(account);
        m_server.Root().SetEncryption(std::move(encryption));
    }

    std::vector<kltest::FakeIpcEndpoint::Sent> Sent() { return m_server.Endpoint().TakeSent(); }

    static inline std::optional<klencrypt::BuddyDataEncryption::AccountKeys> s_keys;
    kltest::GuiSettingsFixture m_settings;
    kltest::FakeContactListServer m_server;
    EventLog m_events;
};

TEST_F(ListDownloadTest, ListDataFixtures)
{
    struct Case
    {
        const char* name;
        std::string data;
        const char* logged;                  // a line the download logs
        std::size_t groups;                  // in the tree afterwards
        std::vector<std::uint32_t> entries;  // found in the tree
    };
    BuddyListDataWriter unknown;
    unknown.Group().U32(17, 1).Text(10, L"Friends");
    unknown.Length(200, 3).Raw("abc");
    unknown.Entry().U32(18, 10).U32(17, 1).U32(24, 33).Text(9, L"Bob");

    BuddyListDataWriter shortInt;
    shortInt.Group().U32(17, 1).Text(10, L"Friends");
    shortInt.Entry().U32(18, 10).U32(17, 1).U32(7, 1000002).Text(9, L"Desk");
    shortInt.Entry().U32(18, 11).U32(17, 1).Field(24, "ab");
    shortInt.Entry().U32(18, 12).U32(17, 1).U32(7, 1000003);

    const std::vector<Case> cases = {
        {"both parameters absent", "", "BuddyClientReceive.UpdateBuddyList: length is 0", 0, {}},
        {"an unknown record skipped", unknown.Bytes(), "", 1, {10}},
        {"a short u32 ends the reading, what was read stays",
         shortInt.Bytes(),
         "Error parsing the buddy list. parameter length doesn't match an int",
         1,
         {10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseAccount(false, nullptr);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        m_events.events.clear();
        m_events.blocks.clear();

        Receive::UpdateBuddylist(kltest::ListDataCommand(8, c.data), true, false);

        EXPECT_EQ(m_events.blocks, (std::vector<bool>{true, false}));
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        EXPECT_EQ(m_server.Root().GetChildCount(), c.groups);
        for (const std::uint32_t entry : c.entries)
        {
            EXPECT_NE(m_server.Root().GetItem(entry), nullptr) << entry;
        }
        EXPECT_EQ(m_events.Count(Receive::BC_INSERT_BUDDY), c.entries.size());
        EXPECT_EQ(m_server.Root().GetItem(11), nullptr);
        EXPECT_EQ(m_server.Root().GetItem(12), nullptr);
        m_server.Root().Clear();
    }
}

TEST_F(ListDownloadTest, AKeylessGroupGetsAKeyThatAnotherClientOfTheAccountReads)
{
    const auto encryption = SignIn();
    UseAccount(true, encryption);
    BuddyListDataWriter data;
    data.Group().U32(17, 7).Text(10, L"Servers");

    Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const klhelper::BCommand& request = sent[0].command;
    EXPECT_EQ(request.GetCommandType(), 93);
    EXPECT_EQ(request.GetParamUInt(17).second, 7u);
    ASSERT_FALSE(request.GetParam(89).Empty());
    EXPECT_NE(m_server.Root().GetGroup(7), nullptr);

    // The key the server keeps serves every client of the account, and
    // this client holds the same one.
    const auto other = SignIn();
    other->SetEncryptedGroupKey(7, request.GetParam(89));
    EXPECT_EQ(other->DecryptForGroup(7, encryption->EncryptForGroup(7, L"s3cret")), L"s3cret");
}

TEST_F(ListDownloadTest, AGroupKeyIsImportedAndAPasswordThatFailsKeepsTheNote)
{
    const auto sender = SignIn();  // the client that stored the key
    const klhelper::ByteArrayTuple wrapped = sender->CreateGroupKey(3);
    UseAccount(true, SignIn());
    BuddyListDataWriter data;
    data.Group().U32(17, 3).Text(10, L"Office").Block(89, wrapped);
    const klhelper::ByteArrayTuple note = sender->EncryptForGroup(3, L"Ask for Ann");
    const klhelper::ByteArrayTuple password = sender->EncryptForGroup(3, L"pw-of-the-desk");
    // A computer whose password block is damaged, a contact with both. The
    // damaged block is a byte short: whole blocks of zeros decrypt, once in
    // a few hundred keys, with valid padding into nonsense.
    std::string damaged(password.Length() - 1, '\0');
    data.Entry().U32(18, 20).U32(17, 3).U32(7, 1000020).Field(35, damaged).Block(36, note);
    data.Entry().U32(18, 21).U32(17, 3).U32(7, 1000021).Block(35, password).Block(36, note);
    kltest::LogFileCapture log(klhelper::LogLevelError);

    Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);

    EXPECT_TRUE(Sent().empty());  // the group had its key: nothing to store
    EXPECT_TRUE(
        log.Contains("CBuddyClientReceive::UpdateBuddylist: buddy password could not be "
                     "decrypted"))
        << log.Text();
    const auto damagedComputer = m_server.Root().GetComputer(20);
    const auto goodComputer = m_server.Root().GetComputer(21);
    ASSERT_NE(damagedComputer, nullptr);
    ASSERT_NE(goodComputer, nullptr);
    EXPECT_EQ(damagedComputer->GetNote(), L"Ask for Ann");
    EXPECT_TRUE(damagedComputer->GetPassword().Empty());
    EXPECT_EQ(goodComputer->GetNote(), L"Ask for Ann");
    EXPECT_TRUE(goodComputer->GetPassword().ContentEquals(password));
    EXPECT_EQ(m_server.Root().DecryptString(goodComputer->GetPassword(), 3), L"pw-of-the-desk");
    EXPECT_EQ(m_events.Count(Receive::BC_PROPERTY), 2u);
}

TEST_F(ListDownloadTest, AnAccountWithoutGroupKeysOpensTheSecretsWithTheLegacyCipher)
{
    UseAccount(false, nullptr);
    m_settings.Set(L"ExtCommunicationEnabled", klhelper::PropertyValue(true));
    Sent();
    const klhelper::ByteArrayTuple password = m_server.Root().EncryptString(L"desk-pw", 4);
    const klhelper::ByteArrayTuple note = m_server.Root().EncryptString(L"Second floor", 4);
    ASSERT_FALSE(password.Empty());
    BuddyListDataWriter data;
    data.Group().U32(17, 4).Flag(80, true);
    data.Entry().U32(18, 40).U32(17, 4).U32(7, 1000040).Block(35, password).Block(36, note);
    // The list names the account whose ID keys the cipher.
    klhelper::BCommand command = kltest::ListDataCommand(8, data.Bytes());
    command.AddParamUInt(6, kAccountID);

    Receive::UpdateBuddylist(command, true, false);

    const auto computer = m_server.Root().GetComputer(40);
    ASSERT_NE(computer, nullptr);
    EXPECT_EQ(computer->GetNote(), L"Second floor");
    EXPECT_TRUE(computer->GetPassword().ContentEquals(password));
    // The manager hears of the computer, but never the legacy password.
    bool mirrored = false;
    for (const auto& sent : Sent())
    {
        if (sent.command.GetCommandType() == 6)
        {
            mirrored = true;
            EXPECT_EQ(sent.command.GetParamString(35).second, L"");
        }
    }
    EXPECT_TRUE(mirrored);
}

TEST_F(ListDownloadTest, RefreshIsBlockedAndUnblockedOnEveryPath)
{
    BuddyListDataWriter good;
    good.Group().U32(17, 1).Entry().U32(18, 2).U32(17, 1).U32(7, 1000002);
    BuddyListDataWriter bad;
    bad.Group().U32(17, 1).Field(65, "a");
    struct Case
    {
        const char* name;
        bool groupKeys;
        bool withEncryption;
        std::string data;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"read to the end", false, false, good.Bytes(), ""},
        {"no data", false, false, "", "length is 0"},
        {"a parse error", false, false, bad.Bytes(), "Error parsing the buddy list."},
        {"group keys without an encryption object", true, false, good.Bytes(),
         "CBuddyClientReceive::UpdateBuddyList: No Encryption Set, logging out!"},
        {"group keys", true, true, good.Bytes(), ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UseAccount(c.groupKeys, c.withEncryption ? SignIn() : nullptr);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        m_events.events.clear();
        m_events.blocks.clear();
        Receive::UpdateBuddylist(kltest::ListDataCommand(8, c.data), true, false);
        EXPECT_EQ(m_events.blocks, (std::vector<bool>{true, false}));
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        m_server.Root().Clear();
        Sent();
    }
}

TEST_F(ListDownloadTest, TheLastEntryOrMachineReadIsSelectedWhenAsked)
{
    UseAccount(false, nullptr);
    BuddyListDataWriter data;
    data.Group().U32(17, 1);
    data.Entry().U32(18, 2).U32(17, 1).U32(24, 500);
    data.Machine().U32(18, 2).U32(7, 1000009).U32(26, 90);
    data.Entry().U32(18, 3).U32(17, 1).U32(24, 501);
    data.Machine().U32(18, 2).U32(7, 1000010).U32(26, 91);

    Receive::UpdateBuddylist(kltest::ListDataCommand(6, data.Bytes(), 12), false, true);
    // The owner of the last machine, after the later entry 3.
    EXPECT_EQ(m_events.ids.back(), 2u);
    EXPECT_EQ(m_events.events.back(), Receive::BC_SELECT_LAST_BUDDY);
    EXPECT_EQ(m_events.Count(Receive::BC_ADD_MACHINE), 2u);
    EXPECT_EQ(m_events.Count(Receive::BC_REFRESH_MRU), 1u);

    m_events.events.clear();
    Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);
    EXPECT_EQ(m_events.Count(Receive::BC_SELECT_LAST_BUDDY), 0u);
    // The machines were known: neither is added again.
    EXPECT_EQ(m_events.Count(Receive::BC_ADD_MACHINE), 0u);
    EXPECT_EQ(m_events.events.back(), Receive::BC_REFRESH_MRU);
}

TEST_F(ListDownloadTest, ItemsTakeTheConnectionPropertiesOfEachDownload)
{
    UseAccount(false, nullptr);
    const auto download = [](std::uint32_t base)
    {
        BuddyListDataWriter data;
        data.Group().U32(17, 1).U32(57, base + 1);
        data.Entry().U32(18, 2).U32(17, 1).U32(24, 500).U32(58, base + 2);
        data.Entry().U32(18, 3).U32(17, 1).U32(7, 1000003).U32(70, base + 3);
        data.Machine().U32(18, 2).U32(7, 1000009).U32(26, 90).U32(59, base + 4);
        Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);
    };
    for (const std::uint32_t base : {0u, 100u})
    {
        SCOPED_TRACE(base);
        download(base);
        const auto contact = m_server.Root().GetContact(2);
        ASSERT_NE(contact, nullptr);
        const auto machine = contact->FindMachineBySessionID(90);
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(m_server.Root().GetGroup(1)->GetConnectionProperties().Get(57), base + 1);
        EXPECT_EQ(contact->GetConnectionProperties().Get(58), base + 2);
        EXPECT_EQ(m_server.Root().GetComputer(3)->GetConnectionProperties().Get(70), base + 3);
        EXPECT_EQ(machine->GetConnectionProperties().Get(59), base + 4);
    }
}

TEST_F(ListDownloadTest, MirroredGroupsAndComputersGoToTheManagerProcess)
{
    UseAccount(false, nullptr);
    m_settings.Set(L"ExtCommunicationEnabled", klhelper::PropertyValue(true));
    Sent();  // the setting's own report to the service
    BuddyListDataWriter data;
    data.Group().U32(17, 1).Text(10, L"Mirrored").Flag(80, true);
    data.Group().U32(17, 2).Text(10, L"Own");
    data.Entry().U32(18, 10).U32(17, 1).U32(7, 1000010).Text(9, L"Desk").U32(25, 1);
    data.Entry().U32(18, 11).U32(17, 2).U32(7, 1000011);
    data.Entry().U32(18, 12).U32(17, 1).U32(24, 77);  // a contact: no machine ID

    Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);

    std::vector<int> types;
    for (const auto& sent : Sent())
    {
        EXPECT_EQ(sent.mask, Receive::kManagerProcessType);
        types.push_back(sent.command.GetCommandType());
        if (sent.command.GetCommandType() == 6)
        {
            EXPECT_EQ(sent.command.GetParamUInt(18).second, 10u);
            EXPECT_EQ(sent.command.GetParamUInt(16).second, 1000010u);
            EXPECT_EQ(sent.command.GetParamString(9).second, L"Desk");
            EXPECT_EQ(sent.command.GetParamUInt(25).second, 1u);
        }
        if (sent.command.GetCommandType() == 10)
        {
            EXPECT_EQ(sent.command.GetParamString(10).second, L"Mirrored");
        }
    }
    EXPECT_EQ(types, (std::vector<int>{10, 6, 8}));
}

TEST_F(ListDownloadTest, AConnectedManagerTurnsTheMirrorOnWhenTheAccountMay)
{
    struct Case
    {
        const char* name;
        std::uint32_t companyID;
        std::uint32_t companyRights;
        std::vector<int> sent;  // request types to the service, then to the manager
        bool mirrorOn;
    };
    const std::vector<Case> cases = {
        {"no company", 0, 0, {18, 8}, true},
        {"company with the right", 5, 512 | 256, {18, 8}, true},
        {"company without it", 5, 256, {}, false},
    };
    BuddyListDataWriter data;
    data.Group().U32(17, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings.Set(L"ExtCommunicationEnabled", klhelper::PropertyValue(false));
        klbuddytypes::tAccountProperties account;
        account.accountID = kAccountID;
        account.companyID = c.companyID;
        account.companyRights = c.companyRights;
        m_server.Root().SetAccountProperties(account);
        m_server.Endpoint().SetConnectedPeerTypes(1 | Receive::kManagerProcessType);
        Sent();
        kltest::LogFileCapture log(klhelper::LogLevelError);

        Receive::UpdateBuddylist(kltest::ListDataCommand(8, data.Bytes()), true, false);

        std::vector<int> types;
        for (const auto& sent : Sent())
        {
            // The setting's own report to the service is not the list's.
            if (sent.command.GetCommandType() == 18 || sent.mask == Receive::kManagerProcessType)
            {
                types.push_back(sent.command.GetCommandType());
            }
        }
        EXPECT_EQ(types, c.sent);
        EXPECT_EQ(m_settings.Settings().GetBool(L"ExtCommunicationEnabled"), c.mirrorOn);
        // Without the right the user is told, in an error box.
        std::size_t boxes = 0;
        const std::string title = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ERROR"));
        const std::string text =
            klhelper::WStringToUtf8(TranslateStringID(L"IDS_NO_SYNC_WITH_MANAGER"));
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            boxes += window->IsVisible() && window->GetTitle() == title &&
                     window->GetLabel("Message").value_or("") == text;
        }
        EXPECT_EQ(boxes, c.mirrorOn ? 0u : 1u);
        BuddyResponses::CloseErrorBoxes();
        m_server.Root().Clear();
    }
}

TEST_F(ListDownloadTest, AddedGroupsAndStoredKeys)
{
    const auto encryption = SignIn();
    UseAccount(true, encryption);
    const auto other = SignIn();
    klhelper::BCommand added(10, 3, nullptr);
    added.AddParamUInt(17, 8);
    added.AddParam(10, std::wstring(L"New"));
    added.AddParam(89, other->CreateGroupKey(8));
    Receive::ReceivedAddGroup(added);
    ASSERT_NE(m_server.Root().GetGroup(8), nullptr);
    EXPECT_EQ(m_events.ids, (std::vector<std::uint32_t>{8}));
    EXPECT_EQ(encryption->DecryptForGroup(8, other->EncryptForGroup(8, L"x")), L"x");

    klhelper::BCommand stored(93, 3, nullptr);
    stored.AddParamUInt(17, 9);
    stored.AddParam(89, other->CreateGroupKey(9));
    Receive::ReceivedSetGroupKey(stored);
    EXPECT_EQ(encryption->DecryptForGroup(9, other->EncryptForGroup(9, L"y")), L"y");

    kltest::LogFileCapture log(klhelper::LogLevelError);
    stored.AddParam(89, klhelper::ByteArrayTuple::Copy("junk", 4));
    Receive::ReceivedSetGroupKey(stored);
    EXPECT_TRUE(log.Contains("CBuddyClientReceive::ReceivedSetGroupKey: ")) << log.Text();
    m_server.Root().SetEncryption(nullptr);
    Receive::ReceivedSetGroupKey(stored);
    EXPECT_TRUE(log.Contains("CBuddyClientReceive::ReceivedSetGroupKey: enc is NULL!"));
}

}  // namespace
}  // namespace klgui
