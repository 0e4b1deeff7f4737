#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/master/MasterMessageFields.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "gui/contacts/BuddyCommands.h"
#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/account/AccountOptions.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/CBListGroup.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"
#include "gui/mainwindow/MachineRecord.h"
#include "tests/gui/support/FakeContactListServer.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"

namespace klgui
{
namespace
{

using Receive = CBuddyClientReceive;
namespace Param = BuddyCommand::Param;

constexpr std::uint32_t kPushAccountID = 4242;
constexpr std::uint32_t kPushSessionID = 31337;
constexpr std::uint32_t kFriends = 1;
constexpr std::uint32_t kWork = 2;
constexpr std::uint32_t kBob = 10;  // a contact
constexpr std::uint32_t kBobAccount = 500;
constexpr std::uint32_t kBobMachine = 77;
constexpr std::uint32_t kBobClient = 1000077;
constexpr std::uint32_t kDesk = 20;  // a computer
constexpr std::uint32_t kDeskClient = 1000020;

std::string Narrow(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

// Each event as a short text: its number and the fields of its payload.
std::string Describe(Receive::eCmd event, const BuddyEventPayload& payload)
{
    std::string text = std::to_string(static_cast<int>(event));
    if (payload.Empty())
    {
        return text;
    }
    const auto join = [&text](std::initializer_list<std::string> fields)
    {
        const char* separator = ":";
        for (const auto& field : fields)
        {
            text += separator + field;
            separator = ",";
        }
    };
    const auto n = [](std::uint32_t value) { return std::to_string(value); };
    switch (event)
    {
        case Receive::BC_STATE:
        {
            const auto& record = payload.As<klbuddytypes::ComputerStateRecord>();
            join({n(record.entryID), n(record.state)});
            break;
        }
        case Receive::BC_ADD_MACHINE:
        {
            const auto& record = payload.As<klbuddytypes::MachineRecord>();
            join({n(record.entryID), n(record.clientID), n(record.machineID)});
            break;
        }
        case Receive::BC_REMOVE_MACHINE:
        {
            const auto& values = payload.As<klbuddytypes::ThreeValues>();
            join({n(values[0]), n(values[1]), n(values[2])});
            break;
        }
        case Receive::BC_MACHINE_STATE:
        {
            const auto& values = payload.As<klbuddytypes::TwoValues>();
            join({n(values[0]), n(values[1])});
            break;
        }
        case Receive::BC_MOVE_BUDDY:
        {
            const auto& record = payload.As<klbuddytypes::MoveRecord>();
            join({n(record.entryID), n(record.groupID)});
            break;
        }
        case Receive::BC_RENAME:
        {
            const auto& record = payload.As<klbuddytypes::RenameRecord>();
            join({n(record.id), Narrow(record.name), n(record.itemType)});
            break;
        }
        case Receive::BC_PROPERTY:
        {
            const auto& record = payload.As<klbuddytypes::ItemPropertyRecord>();
            join({n(record.entryID), n(record.key)});
            break;
        }
        case Receive::BC_GROUP_MEMBER_LIST:
        case Receive::BC_MEMBER_LIST:
        {
            const auto& list = payload.As<klbuddytypes::SharedGroupMemberList>();
            text += ":" + n(list.groupID);
            for (const auto& member : list.members)
            {
                text += ";" + n(member.memberID) + "/" + n(member.permission) + "/" +
                        Narrow(member.name) + "/" + (member.flag ? "1" : "0");
            }
            break;
        }
        case Receive::BC_REMOVE_BUDDY:
        case Receive::BC_REMOVE_GROUP:
        case Receive::BC_GROUP_SHARED_STATUS:
        case Receive::BC_COMPANY_RIGHTS:
        case Receive::BC_CONTACT_DELETED:
        case Receive::BC_COMPUTER_DELETED:
        case Receive::BC_INSERT_GROUP:
            join({n(payload.As<std::uint32_t>())});
            break;
        default:
            break;
    }
    return text;
}

klhelper::BCommand Command(std::uint8_t type,
                           std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> values)
{
    klhelper::BCommand command(type);
    for (const auto& value : values)
    {
        command.AddParamUInt(value.first, value.second);
    }
    return command;
}

klhelper::BCommand WithText(klhelper::BCommand command, std::uint8_t number,
                            const std::wstring& text)
{
    command.AddParam(number, text);
    return command;
}

klhelper::BCommand WithFlag(klhelper::BCommand command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
    return command;
}

klhelper::BCommand FromManager(klhelper::BCommand command)
{
    command.AddParamUInt(klhelper::ipclink::ParamSenderType,
                         klhelper::ipclink::ProcessTypeExternalApi);
    return command;
}

// A signed-in account (legacy cipher) with two groups, a contact signed in
// on one machine and a computer, and the events the receiver raises.
class PushedChangesTest : public ::testing::Test
{
public:
    void SetUp() override { Build(); }
    void TearDown() override { m_connection.disconnect(); }

    // A fresh server and tree, with the events recorded anew.
    void Build()
    {
        m_connection.disconnect();
        m_server.reset();
        m_server = std::make_unique<kltest::FakeContactListServer>();
        m_events.clear();
        klbuddytypes::tAccountProperties account;
        account.accountID = kPushAccountID;
        account.sessionID = kPushSessionID;
        account.companyID = 9;
        account.companyRights = 0x10;
        Root().SetAccountProperties(account);
        for (const auto& group : {std::make_pair(kFriends, L"Friends"), {kWork, L"Work"}})
        {
            klbuddytypes::GroupRecord record;
            record.groupID = group.first;
            record.name = group.second;
            ASSERT_TRUE(Root().AddGroup(record));
        }
        klbuddytypes::EntryRecord bob;
        bob.entryID = kBob;
        bob.groupID = kFriends;
        bob.accountID = kBobAccount;
        bob.alias = L"Bob";
        ASSERT_TRUE(Root().AddBuddy(bob));
        klbuddytypes::MachineRecord machine;
        machine.entryID = kBob;
        machine.clientID = kBobClient;
        machine.machineID = kBobMachine;
        ASSERT_TRUE(Root().AddMachine(machine));
        klbuddytypes::EntryRecord desk;
        desk.entryID = kDesk;
        desk.groupID = kFriends;
        desk.clientID = kDeskClient;
        desk.alias = L"Desk";
        ASSERT_TRUE(Root().AddBuddy(desk));
        m_connection = Receive::ConnectBuddyCommandReceived(
            [this](Receive::eCmd event, const BuddyEventPayload& payload)
            { m_events.push_back(Describe(event, payload)); });
    }

    CBListRoot& Root() { return m_server->Root(); }
    kltest::FakeIpcEndpoint& Endpoint() { return m_server->Endpoint(); }
    std::shared_ptr<BListComputer> Desk() { return Root().GetComputer(kDesk); }
    std::vector<std::string> TakeEvents() { return std::exchange(m_events, {}); }

    kltest::GuiSettingsFixture m_settings;
    std::unique_ptr<kltest::FakeContactListServer> m_server;
    boost::signals2::connection m_connection;
    std::vector<std::string> m_events;
};

TEST_F(PushedChangesTest, EachPushedChangeRaisesItsEventsAndChangesTheTree)
{
    struct Case
    {
        const char* name;
        std::vector<klhelper::BCommand> commands;
        std::vector<std::string> events;
        const char* logged;  // a line logged at 200 or above, or ""
        std::function<void(PushedChangesTest&)> check;
    };
    const std::vector<Case> cases = {
        {"an ignored type: nothing at all", {Command(20, {})}, {}, "", nullptr},
        {"an unknown type is logged",
         {Command(2, {})},
         {},
         "CBuddyClientReceive::ProcessCommand: Unknown BuddyCommand: 2",
         nullptr},
        {"a group deleted without its id names group 0", {Command(14, {})}, {"8:0"}, "", nullptr},
        {"a group deleted", {Command(14, {{Param::kGroupID, kWork}})}, {"8:2"}, "", nullptr},
        {"a contact deleted names its account",
         {Command(7, {{Param::kEntryID, kBob}})},
         {"7:10", "28:500"},
         "",
         nullptr},
        {"a computer deleted names its client",
         {Command(7, {{Param::kEntryID, kDesk}})},
         {"7:20", "29:1000020"},
         "",
         nullptr},
        {"an unknown entry deleted raises only the removal",
         {Command(7, {{Param::kEntryID, 99}})},
         {"7:99"},
         "",
         nullptr},
        {"a computer comes online once; the same state again raises nothing",
         {Command(9, {{Param::kEntryID, kDesk},
                      {Param::kContactAccountID, 0},
                      {Param::kOnlineState, 1},
                      {Param::kSupportedFeatures, 0x55}}),
          Command(
              9,
              {{Param::kEntryID, kDesk}, {Param::kContactAccountID, 0}, {Param::kOnlineState, 1}})},
         {"5:20,1"},
         "",
         [](PushedChangesTest& test)
         {
             EXPECT_EQ(test.Desk()->GetState(), 1u);
             EXPECT_EQ(test.Desk()->GetSupportedFeatures(), 0x55u);
         }},
        {"a contact's machine going away leaves the tree to the listeners",
         {Command(9, {{Param::kEntryID, kBob},
                      {Param::kContactAccountID, kBobAccount},
                      {Param::kClientID, kBobClient},
                      {Param::kMachineID, kBobMachine},
                      {Param::kOnlineState, 1}})},
         {"3:10,1000077,77"},
         "",
         [](PushedChangesTest& test) {
             EXPECT_NE(test.Root().GetContact(kBob)->FindMachineBySessionID(kBobMachine), nullptr);
         }},
        {"a contact signs in on a second machine, online at once",
         {Command(9, {{Param::kEntryID, kBob},
                      {Param::kContactAccountID, kBobAccount},
                      {Param::kClientID, 1000078},
                      {Param::kMachineID, 78},
                      {Param::kOnlineState, 0}})},
         {"2:10,1000078,78"},
         "",
         [](PushedChangesTest& test)
         {
             const auto machine = test.Root().GetContact(kBob)->FindMachineBySessionID(78);
             ASSERT_NE(machine, nullptr);
             EXPECT_EQ(machine->GetState(), 1u);
         }},
        {"a machine the tree knows adds nothing",
         {Command(9, {{Param::kEntryID, kBob},
                      {Param::kContactAccountID, kBobAccount},
                      {Param::kClientID, kBobClient},
                      {Param::kMachineID, kBobMachine},
                      {Param::kOnlineState, 0}})},
         {},
         "",
         nullptr},
        {"a contact moved",
         {Command(11, {{Param::kEntryID, kBob}, {Param::kGroupID, kWork}})},
         {"9:10,2"},
         "",
         [](PushedChangesTest& test) { EXPECT_EQ(test.Root().GetGroupIDByBuddyID(kBob), kWork); }},
        {"a move to a group that is not there",
         {Command(11, {{Param::kEntryID, kBob}, {Param::kGroupID, 9}})},
         {},
         "BuddyClientReceive.ReceivedMoveBuddy: MoveBuddy failed",
         [](PushedChangesTest& test)
         { EXPECT_EQ(test.Root().GetGroupIDByBuddyID(kBob), kFriends); }},
        {"a group renamed",
         {WithText(Command(12, {{Param::kGroupID, kWork}}), Param::kGroupName, L"Office")},
         {"10:2,Office,2"},
         "",
         [](PushedChangesTest& test)
         { EXPECT_EQ(test.Root().GetGroup(kWork)->GetName(), L"Office"); }},
        {"an unknown group renamed",
         {WithText(Command(12, {{Param::kGroupID, 9}}), Param::kGroupName, L"Office")},
         {},
         "RenameGroup failed",
         nullptr},
        {"a computer renamed",
         {WithText(Command(13, {{Param::kEntryID, kDesk}}), Param::kAlias, L"Laptop")},
         {"10:20,Laptop,4"},
         "",
         [](PushedChangesTest& test) { EXPECT_EQ(test.Desk()->GetName(), L"Laptop"); }},
        {"an unknown entry renamed",
         {WithText(Command(13, {{Param::kEntryID, 99}}), Param::kAlias, L"Laptop")},
         {},
         "RenameBuddy failed",
         nullptr},
        {"the list cleared",
         {Command(19, {})},
         {"4"},
         "",
         [](PushedChangesTest& test) { EXPECT_TRUE(test.Root().GetChildren().empty()); }},
        {"a machine's state changes once; a machine nobody has is refused",
         {Command(33, {{Param::kMachineID, kBobMachine}, {Param::kMachineState, 3}}),
          Command(33, {{Param::kMachineID, kBobMachine}, {Param::kMachineState, 3}}),
          Command(33, {{Param::kMachineID, 999}, {Param::kMachineState, 3}})},
         {"12:77,3"},
         "BuddyClientReceive.ReceivedChangedOnlineState: ChangeMachineState failed",
         nullptr},
        {"a message-layer time-out is logged",
         {Command(38, {{Param::kTimedOutMessage, 7}})},
         {},
         "Timeout for MessageLayerCommand no. 7",
         nullptr},
        {"a message of an unknown kind; a legacy chat message says nothing",
         {Command(31, {{klhelper::mastermessage::kKind, 12}}),
          Command(31, {{klhelper::mastermessage::kKind, 3}})},
         {},
         "BuddyClientReceive.ReceivedMessageToClient: unknown message type 12",
         nullptr},
        {"a group shared",
         {Command(86, {{Param::kGroupID, kFriends}})},
         {"21:1"},
         "",
         [](PushedChangesTest& test) { EXPECT_TRUE(test.Root().GetGroup(kFriends)->IsShared()); }},
        {"group properties: the shared flag, the expand state and access rights",
         {WithFlag(Command(70, {{Param::kGroupID, kWork}, {Param::kExpandState, 1}, {57, 6}}),
                   Param::kGroupShared, true),
          Command(70, {{Param::kGroupID, kFriends}, {Param::kExpandState, 0}})},
         {"21:2"},
         "",
         [](PushedChangesTest& test)
         {
             const auto work = test.Root().GetGroup(kWork);
             EXPECT_TRUE(work->IsShared());
             EXPECT_EQ(work->GetExpandState(), 1u);
             EXPECT_EQ(work->GetConnectionProperties().Get(57), 6u);
             EXPECT_EQ(test.Root().GetGroup(kFriends)->GetExpandState(), 0u);
             EXPECT_FALSE(test.Root().GetGroup(kFriends)->IsShared());
         }},
        {"a shared group's permission",
         {Command(87, {{Param::kGroupID, kWork}, {Param::kGroupMemberPermissions, 3}})},
         {},
         "",
         [](PushedChangesTest& test)
         { EXPECT_EQ(test.Root().GetGroup(kWork)->GetSharedPermission(), 3u); }},
        {"company rights name the rights held before; without 84 nothing",
         {Command(90, {{Param::kCompanyRights, 0x200}}), Command(90, {})},
         {"27:16"},
         "",
         [](PushedChangesTest& test)
         { EXPECT_EQ(test.Root().GetAccountProperties().companyRights, 0x200u); }},
        {"manager edits pushed through the server are ignored",
         {Command(45, {{Param::kEntryID, kBob}}),
          WithText(Command(46, {{Param::kEntryID, kBob}}), Param::kAlias, L"X"), Command(41, {})},
         {},
         "BuddyClientReceive: manager command 45 not from the manager process, ignored",
         [](PushedChangesTest& test)
         {
             EXPECT_TRUE(test.Endpoint().TakeSent().empty());
             EXPECT_EQ(test.Root().GetContact(kBob)->GetName(), L"Bob");
         }},
        // A forwarded request is tracked: the listeners hear that one waits.
        {"the manager deletes a contact: the request goes out, the removal is raised",
         {FromManager(Command(45, {{Param::kEntryID, kBob}}))},
         {"14", "7:10"},
         "",
         [](PushedChangesTest& test)
         {
             const auto sent = test.Endpoint().TakeSent();
             ASSERT_EQ(sent.size(), 1u);
             const auto& request = sent[0].command;
             EXPECT_EQ(request.GetCommandType(), 7);
             EXPECT_EQ(request.GetParamUInt(Param::kEntryID).second, kBob);
             EXPECT_EQ(request.GetParamUInt(Param::kAccountID).second, kPushAccountID);
             EXPECT_EQ(request.GetParamUInt(Param::kSessionID).second, kPushSessionID);
         }},
        {"the manager renames a contact",
         {FromManager(WithText(Command(46, {{Param::kEntryID, kBob}}), Param::kAlias, L"Robert"))},
         {"14", "10:10,Robert,4"},
         "",
         [](PushedChangesTest& test)
         {
             const auto sent = test.Endpoint().TakeSent();
             ASSERT_EQ(sent.size(), 1u);
             EXPECT_EQ(sent[0].command.GetCommandType(), 13);
             EXPECT_EQ(sent[0].command.GetParamString(Param::kAlias).second, L"Robert");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Build();
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        for (const auto& command : c.commands)
        {
            Receive::ProcessCommand(command);
        }
        EXPECT_EQ(TakeEvents(), c.events);
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        }
        else
        {
            EXPECT_FALSE(log.Contains("BuddyClientReceive")) << log.Text();
        }
        if (c.check)
        {
            c.check(*this);
        }
    }
}

TEST_F(PushedChangesTest, WithoutListenersACommandIsStillAppliedAfterTheWarning)
{
    m_connection.disconnect();
    kltest::LogFileCapture log(klhelper::LogLevelError);
    Receive::ProcessCommand(
        WithText(Command(13, {{Param::kEntryID, kDesk}}), Param::kAlias, L"Laptop"));
    EXPECT_TRUE(
        log.Contains("BuddyClientReceive.ProcessCommand: s_BuddyCommandReceived not "
                     "connected to any slots."));
    EXPECT_EQ(Desk()->GetName(), L"Laptop");
}

// A change of the tree that comes while there is no tree is taken and
// dropped: nothing is raised, nothing logged as a type the receiver does not
// know, and a tree set afterwards is not touched.
TEST_F(PushedChangesTest, TreeChangesWithoutATreeAreDroppedQuietly)
{
    const auto root = CBListRoot::GetInstance();
    CBListRoot::SetInstance(nullptr);
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    for (const std::uint8_t type : {11, 12, 13, 16, 19, 25, 33, 70, 86, 87, 90})
    {
        SCOPED_TRACE(static_cast<int>(type));
        Receive::ProcessCommand(WithText(Command(type, {{Param::kEntryID, kBob},
                                                        {Param::kGroupID, kWork},
                                                        {Param::kCompanyRights, 0x200}}),
                                         Param::kAlias, L"Robert"));
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{});
    }
    CBListRoot::SetInstance(root);
    EXPECT_FALSE(log.Contains("BuddyClientReceive")) << log.Text();
    EXPECT_EQ(Root().GetContact(kBob)->GetName(), L"Bob");
    EXPECT_EQ(Root().GetAccountProperties().companyRights, 0x10u);
}

TEST_F(PushedChangesTest, ChangedPropertiesAreAppliedInTurnAndSecretsDecryptedForTheGroup)
{
    const klhelper::ByteArrayTuple password = Root().EncryptString(L"secret", kFriends);
    ASSERT_FALSE(password.Empty());
    klhelper::BCommand change = Command(25, {{Param::kEntryID, kDesk},
                                             {Param::kSmartAccessOutgoing, 4},
                                             {Param::kSmartAccessIncoming, 5},
                                             {62, 0},
                                             {63, 8}});
    change = WithFlag(change, 50, true);
    change.AddParam(Param::kPassword, password);
    change.AddParam(Param::kNote, Root().EncryptString(L"the note", kFriends));

    Receive::ProcessCommand(change);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"11:20,27", "11:20,50", "11:20,28",
                                                      "11:20,35", "11:20,36"}));
    EXPECT_EQ(Desk()->GetSmartAccessOutgoing(), 4u);
    EXPECT_EQ(Desk()->GetSmartAccessIncoming(), 5u);
    EXPECT_TRUE(Desk()->HadConnection());
    const auto stored = Desk()->GetPassword();
    EXPECT_EQ(std::string(stored.Data(), stored.Data() + stored.Length()),
              std::string(password.Data(), password.Data() + password.Length()));
    EXPECT_EQ(Desk()->GetNote(), L"the note");
    EXPECT_EQ(Desk()->GetConnectionProperties().Get(63), 8u);

    // A block that reads as no password stores none.
    klhelper::BCommand cleared = Command(25, {{Param::kEntryID, kDesk}});
    cleared.AddParam(Param::kPassword, Root().EncryptString(std::wstring(1, L'\0'), kFriends));
    Receive::ProcessCommand(cleared);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"11:20,35"}));
    EXPECT_TRUE(Desk()->GetPassword().Empty());

    // An entry in no group: logged at 200, the plain values still go on.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    Receive::ProcessCommand(Command(25, {{Param::kEntryID, 99}, {Param::kSmartAccessOutgoing, 1}}));
    EXPECT_TRUE(
        log.Contains("CBuddyClientReceive::ReceivedChangeProperties: Received buddy for "
                     "unknown group, BuddyID: 99"));
    EXPECT_TRUE(log.Contains("BuddyClientReceive.BC_PROPERTY: SetItemProperty failed"));
    EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(PushedChangesTest, MemberListsCountByTheShortestOfTheirLists)
{
    const auto numbers = [](klhelper::BCommand& command, std::uint8_t number,
                            const std::vector<std::uint32_t>& values)
    {
        command.SetParamVector(
            number, values,
            [](std::uint32_t value)
            {
                const std::uint8_t bytes[4] = {
                    static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
                return klhelper::ByteArrayTuple::Copy(bytes, 4);
            });
    };
    const auto bits =
        [](klhelper::BCommand& command, std::uint8_t number, const std::vector<bool>& values)
    {
        command.SetParamVector(number, values,
                               [](bool value)
                               {
                                   const std::uint8_t byte = value ? 1 : 0;
                                   return klhelper::ByteArrayTuple::Copy(&byte, 1);
                               });
    };
    struct Case
    {
        const char* name;
        std::uint8_t type;
        std::vector<std::uint32_t> ids, permissions;
        std::vector<bool> flags;
        std::vector<std::wstring> names;
        std::string event;
    };
    const std::vector<Case> cases = {
        {"four lists alike",
         85,
         {5, 6},
         {1, 2},
         {true, false},
         {L"ann", L"ben"},
         "19:3;5/1/ann/1;6/2/ben/0"},
        {"a short permission list",
         85,
         {5, 6, 7},
         {1},
         {true, false, true},
         {L"a", L"b", L"c"},
         "19:3;5/1/a/1"},
        {"a short name list", 120, {5, 6}, {1, 2}, {true, false}, {L"a"}, "22:3;5/1/a/1"},
        {"a longer name list", 120, {5}, {1}, {false}, {L"a", L"b"}, "22:3;5/1/a/0"},
        {"no lists", 85, {}, {}, {}, {}, "19:3"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::uint8_t first = c.type == 85 ? Param::kGroupMemberIDs : Param::kAnswerValue201;
        klhelper::BCommand list =
            Command(c.type, {{c.type == 85 ? Param::kGroupID : Param::kAnswerValue200, 3}});
        numbers(list, first, c.ids);
        numbers(list, first + 1, c.permissions);
        bits(list, first + 2, c.flags);
        list.SetParamVectorOfString(first + 3, c.names);
        Receive::ProcessCommand(list);
        EXPECT_EQ(TakeEvents(), std::vector<std::string>{c.event});
    }
    // A malformed list (an element of 3 bytes) reads as empty.
    klhelper::BCommand malformed = Command(85, {{Param::kGroupID, 3}});
    const std::uint8_t bad[] = {3, 0, 0, 0, 1, 2, 3};
    malformed.AddParam(Param::kGroupMemberIDs, bad, sizeof bad);
    Receive::ProcessCommand(malformed);
    EXPECT_EQ(TakeEvents(), std::vector<std::string>{"19:3"});
}

TEST_F(PushedChangesTest, TheOwnAccountChangedKeepsItsTextListSorted)
{
    klbuddytypes::tAccountProperties account = Root().GetAccountProperties();
    account.blackList = {L"b", L"d", L"x", L"d"};
    Root().SetAccountProperties(account);

    klhelper::BCommand change =
        WithText(Command(16, {{Param::kAccountOptions, 0x21}, {Param::kEncryptionMode, 1}}),
                 Param::kDisplayName, L"New name");
    change.SetParamVectorOfString(Param::kTextsToRemove, {L"d"});
    change.SetParamVectorOfString(Param::kTextsToAdd, {L"e", L"a", L"b"});
    change.AddParam(Param::kPictureBaseURL, std::string("https://pictures.example/"));
    Receive::ProcessCommand(change);

    const auto changed = Root().GetAccountProperties();
    EXPECT_EQ(changed.displayName, L"New name");
    EXPECT_EQ(changed.blackList, (std::vector<std::wstring>{L"a", L"b", L"b", L"e", L"x"}));
    EXPECT_EQ(changed.options->GetOptions(false), 0x21u);
    EXPECT_EQ(changed.encryptionMode, 1u);
    EXPECT_EQ(changed.pictureBaseURL, "https://pictures.example/");
    // Not in the change: kept.
    EXPECT_EQ(changed.accountID, kPushAccountID);
    EXPECT_EQ(changed.sessionID, kPushSessionID);
}

}  // namespace
}  // namespace klgui
