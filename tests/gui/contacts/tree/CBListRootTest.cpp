#include "gui/contacts/tree/CBListRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/mainwindow/CBListMachine.h"
#include "tests/gui/contacts/ContactRootRecords.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScopedEdition.h"

namespace klgui
{
namespace
{

using kltest::ComputerOf;
using kltest::ContactOf;
using kltest::GroupOf;
using kltest::MachineOf;

class CBListRootTest : public ::testing::Test
{
protected:
    // Friends (1): Bob (contact 10, account 100) on machine 7001 of client
    // 5001, Desk (computer 11, client 5002). Work (2): Carol (contact 20,
    // account 200) on machine 7001 of client 5003.
    void BuildTree()
    {
        ASSERT_TRUE(m_root->AddGroup(GroupOf(1, L"Friends")));
        ASSERT_TRUE(m_root->AddGroup(GroupOf(2, L"Work")));
        ASSERT_TRUE(m_root->AddBuddy(ContactOf(10, 1, 100, L"Bob")));
        ASSERT_TRUE(m_root->AddBuddy(ComputerOf(11, 1, 5002, L"Desk")));
        ASSERT_TRUE(m_root->AddBuddy(ContactOf(20, 2, 200, L"Carol")));
        ASSERT_TRUE(m_root->AddMachine(MachineOf(10, 7001, 5001)));
        ASSERT_TRUE(m_root->AddMachine(MachineOf(20, 7001, 5003)));
    }

    kltest::GuiSettingsFixture m_settings;
    kltest::LogFileCapture m_log;
    std::shared_ptr<CBListRoot> m_root = CBListRoot::Create(nullptr);
};

TEST_F(CBListRootTest, RefusedAddsLeaveTheTreeAsItWasAndSayWhy)
{
    BuildTree();
    struct Case
    {
        const char* name;
        std::function<bool(CBListRoot&)> add;
        const char* logged;
    };
    const Case cases[] = {
        {"a known group ID", [](CBListRoot& root) { return root.AddGroup(GroupOf(2, L"Again")); },
         "BListRoot.AddGroup: group ID already exists: 2"},
        {"an entry of an unknown group",
         [](CBListRoot& root) { return root.AddBuddy(ContactOf(30, 9, 300)); },
         "BListRoot.AddBuddy: invalid group ID 9"},
        {"an entry ID another group holds",
         [](CBListRoot& root) { return root.AddBuddy(ComputerOf(10, 2, 6000)); },
         "BListRoot.AddBuddy: buddy ID already exists: 10"},
        {"a machine of no contact",
         [](CBListRoot& root) { return root.AddMachine(MachineOf(11, 7100, 5100)); },
         "BListRoot.AddMachine: invalid buddy ID 11"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(test.add(*m_root));
        EXPECT_TRUE(m_log.Contains(test.logged));
        EXPECT_EQ(m_root->GetChildCount(), 2u);
        EXPECT_EQ(m_root->GetGroup(1)->GetChildCount(), 2u);
        EXPECT_EQ(m_root->GetGroup(2)->GetChildCount(), 1u);
        EXPECT_EQ(m_root->GetGroup(2)->GetName(), L"Work");
        EXPECT_EQ(m_root->GetItem(10)->GetType(), CBListItem::TypeContact);
        EXPECT_EQ(m_root->GetContact(10)->GetMachines().size(), 1u);
    }
}

TEST_F(CBListRootTest, TheAccountIDDecidesBetweenContactAndComputer)
{
    BuildTree();
    ASSERT_TRUE(m_root->GetContact(10));
    EXPECT_FALSE(m_root->GetComputer(10));
    ASSERT_TRUE(m_root->GetComputer(11));
    EXPECT_FALSE(m_root->GetContact(11));
    EXPECT_EQ(m_root->GetComputer(11)->GetClientID(), 5002u);
    EXPECT_EQ(m_root->GetItem(11)->GetParent(), m_root->GetGroup(1));
    EXPECT_EQ(m_root->GetGroup(1)->GetParent(), m_root);
}

// Whichever of the two comes second makes the link, and the machine then
// shows the computer's name and reports its feature values.
TEST_F(CBListRootTest, AMachineAndTheComputerOfItsClientIDAreLinkedInEitherOrder)
{
    ASSERT_TRUE(m_root->AddGroup(GroupOf(1, L"Friends")));
    ASSERT_TRUE(m_root->AddBuddy(ContactOf(10, 1, 100, L"Bob")));
    ASSERT_TRUE(m_root->AddBuddy(ContactOf(20, 1, 200, L"Carol")));

    // Machine first, computer second.
    ASSERT_TRUE(m_root->AddMachine(MachineOf(10, 7001, 5001)));
    const auto first = m_root->GetContact(10)->GetMachines().at(0);
    EXPECT_NE(first->GetDisplayName(), L"Bob's laptop");
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(11, 1, 5001, L"Bob's laptop")));
    m_root->GetComputer(11)->SetSupportedFeatures(0x11);
    EXPECT_EQ(first->GetLinkedComputer(), m_root->GetItem(11));
    EXPECT_EQ(first->GetDisplayName(), L"Bob's laptop");
    EXPECT_EQ(first->GetStateInfo1(), 0x11u);

    // Computer first, machine second.
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(21, 1, 5003, L"Carol's desk")));
    ASSERT_TRUE(m_root->AddMachine(MachineOf(20, 7002, 5003)));
    const auto second = m_root->GetContact(20)->GetMachines().at(0);
    EXPECT_EQ(second->GetLinkedComputer(), m_root->GetItem(21));
    EXPECT_EQ(second->GetDisplayName(), L"Carol's desk");
}

TEST_F(CBListRootTest, AKnownMachineIDOnlyTakesTheFeatureValuesTheRecordCarries)
{
    BuildTree();
    auto again = MachineOf(10, 7001, 5999);
    again.supportedFeatures = 0x40;
    again.state = 3;
    EXPECT_FALSE(m_root->AddMachine(again));
    const auto machines = m_root->GetContact(10)->GetMachines();
    ASSERT_EQ(machines.size(), 1u);
    EXPECT_EQ(machines[0]->GetClientID(), 5001u);
    EXPECT_EQ(machines[0]->GetStateInfo1(), 0x40u);
    EXPECT_EQ(machines[0]->GetStateInfo2(), 0u);
    EXPECT_EQ(machines[0]->GetState(), 0u);

    again.supportedFeatures.reset();
    again.supportedFeatures2 = 0x80;
    EXPECT_FALSE(m_root->AddMachine(again));
    EXPECT_EQ(machines[0]->GetStateInfo1(), 0x40u);
    EXPECT_EQ(machines[0]->GetStateInfo2(), 0x80u);
}

TEST_F(CBListRootTest, TheFirstEntryOpensAGroupOnlyWhileTheServerReportedNoState)
{
    for (const std::uint32_t serverState : {0u, 1u, 2u})
    {
        SCOPED_TRACE(serverState);
        const auto root = CBListRoot::Create(nullptr);
        ASSERT_TRUE(root->AddGroup(GroupOf(1)));
        const auto group = root->GetGroup(1);
        group->SetExpandState(serverState);
        group->SetExpanded(false);
        ASSERT_TRUE(root->AddBuddy(ComputerOf(11, 1, 5002)));
        EXPECT_EQ(group->IsExpanded(), serverState == 0);
        // A moved entry follows the same rule.
        ASSERT_TRUE(root->AddGroup(GroupOf(2)));
        root->GetGroup(2)->SetExpandState(serverState);
        root->GetGroup(2)->SetExpanded(false);
        ASSERT_TRUE(root->MoveBuddy({11, 2}));
        EXPECT_EQ(root->GetGroup(2)->IsExpanded(), serverState == 0);
    }
}

TEST_F(CBListRootTest, LookUpsFindTheFirstMatchGroupByGroup)
{
    BuildTree();
    auto synced = GroupOf(3, L"Synced");
    synced.externalSync = true;
    synced.shared = true;
    ASSERT_TRUE(m_root->AddGroup(synced));
    auto unshared = GroupOf(4, L"Synced too");
    unshared.externalSync = true;
    ASSERT_TRUE(m_root->AddGroup(unshared));
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(31, 3, 5002, L"Synced desk")));
    ASSERT_TRUE(m_root->AddBuddy(ContactOf(32, 3, 300)));
    ASSERT_TRUE(m_root->AddMachine(MachineOf(32, 7300, 5001)));

    EXPECT_EQ(m_root->GetGroupIDByName(L"fRIENDS", false), 1u);
    EXPECT_EQ(m_root->GetGroupIDByName(L"friends", true), 0u);
    EXPECT_EQ(m_root->GetGroupIDByName(L"SYNCED", true), 3u);
    EXPECT_EQ(m_root->GetGroupIDByName(L"Nobody", false), 0u);
    EXPECT_EQ(m_root->GetGroupByName(L"WORK"), m_root->GetGroup(2));

    EXPECT_EQ(m_root->GetComputerByClientID(5002, false), m_root->GetItem(11));
    EXPECT_EQ(m_root->GetComputerByClientID(5002, true), m_root->GetItem(31));
    EXPECT_FALSE(m_root->GetComputerByClientID(5001, false));
    EXPECT_EQ(m_root->GetContactByClientID(5001, false), m_root->GetItem(10));
    EXPECT_EQ(m_root->GetContactByClientID(5001, true), m_root->GetItem(32));
    EXPECT_EQ(m_root->GetContactByClientID(5003, false), m_root->GetItem(20));
    EXPECT_FALSE(m_root->GetContactByClientID(5003, true));
    EXPECT_EQ(m_root->GetFirstUnsharedSyncGroup(), m_root->GetGroup(4));

    EXPECT_EQ(m_root->GetBuddy(200), m_root->GetItem(20));
    EXPECT_FALSE(m_root->GetBuddy(999));
    EXPECT_EQ(m_root->GetGroupIDByBuddyID(20), 2u);
    EXPECT_EQ(m_root->GetGroupByBuddyID(31), m_root->GetGroup(3));
    EXPECT_FALSE(m_log.Contains("GetGroupByBuddyID"));
    EXPECT_EQ(m_root->GetGroupIDByBuddyID(99), 0u);
    EXPECT_TRUE(m_log.Contains("BListRoot.GetGroupByBuddyID: Group not found for buddy ID 99"));
    // Machines and groups are no entries.
    EXPECT_FALSE(m_root->GetItem(7001));
    EXPECT_FALSE(m_root->GetItem(1));
}

TEST_F(CBListRootTest, GetBuddyNameNamesAContactOnlyInTheFullClient)
{
    BuildTree();
    m_root->GetContact(10)->SetName(L"");
    m_root->GetContact(10)->SetLogin(L"bob@example.org");
    struct Case
    {
        std::uint32_t edition;
        std::uint32_t account;
        const wchar_t* fallback;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {1, 200, L"Fallback", L"Carol"},    {1, 100, L"", L"bob@example.org"},
        {1, 999, L"Fallback", L"Fallback"}, {1, 999, L"", L"<unknown user>"},
        {2, 200, L"Fallback", L"Fallback"}, {2, 200, L"", L"<unknown user>"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.edition) + " " + std::to_string(test.account));
        const kltest::ScopedEdition edition(test.edition);
        EXPECT_EQ(m_root->GetBuddyName(test.account, test.fallback), test.expected);
    }
}

TEST_F(CBListRootTest, RenameItemNamesGroupsAndEntriesOnly)
{
    BuildTree();
    struct Case
    {
        klbuddytypes::RenameRecord record;
        bool renamed;
        const char* logged;
    };
    const Case cases[] = {
        {{2, L"Office", 2}, true, nullptr},
        {{11, L"Old desk", 4}, true, nullptr},
        {{10, L"Robert", 3}, false, "BListRoot.RenameItem: wrong item type 3"},
        {{9, L"Nobody", 2}, false, "BListRoot.RenameItem: Group with ID 9 not found"},
        {{1, L"Nobody", 4}, false, "BListRoot.RenameItem: Buddy with ID 1 not found"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.record.id);
        EXPECT_EQ(m_root->RenameItem(test.record), test.renamed);
        if (test.logged)
        {
            EXPECT_TRUE(m_log.Contains(test.logged));
        }
    }
    EXPECT_EQ(m_root->GetGroup(2)->GetDisplayName(), L"Office");
    EXPECT_EQ(m_root->GetItem(11)->GetDisplayName(), L"Old desk");
    EXPECT_EQ(m_root->GetItem(10)->GetName(), L"Bob");
}

TEST_F(CBListRootTest, EntryPropertiesByKeyAndKind)
{
    BuildTree();
    const auto contact = m_root->GetContact(10);
    const auto computer = m_root->GetComputer(11);
    const auto password = klhelper::ByteArrayTuple::Copy(
        reinterpret_cast<const std::uint8_t*>("0123456789abcdef"), 16);
    using Value = klbuddytypes::ItemPropertyRecord::Value;
    struct Case
    {
        const char* name;
        std::uint32_t entry;
        std::uint8_t key;
        Value value;
        bool applied;
        const char* logged;
    };
    const Case cases[] = {
        {"login of a contact", 10, 8, std::wstring(L"bob@example.org"), true, nullptr},
        {"login of a computer changes nothing", 11, 8, std::wstring(L"desk"), true, nullptr},
        {"smart access out", 10, 27, std::uint32_t{5}, true, nullptr},
        {"smart access in", 11, 28, std::uint32_t{6}, true, nullptr},
        {"shown name property", 10, 33, std::wstring(L"Bobby"), true, nullptr},
        {"password of a computer", 11, 35, password, true, nullptr},
        {"note of a contact", 10, 36, std::wstring(L"met at work"), true, nullptr},
        {"had connection of a contact changes nothing", 10, 50, true, true, nullptr},
        {"had connection", 11, 50, true, true, nullptr},
        {"picture of a contact", 10, 114, std::string("https://pictures.example/bob"), true,
         nullptr},
        {"an alias is no property", 10, 9, std::wstring(L"Robert"), false,
         "BListRoot.SetItemProperty: invalid parameter 9"},
        {"a number for a text", 10, 36, std::uint32_t{1}, false, nullptr},
        {"no such entry", 99, 36, std::wstring(L"x"), false,
         "BListRoot.SetItemProperty: item with ID not found: 99"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(m_root->SetItemProperty({test.entry, test.key, test.value}), test.applied);
        if (test.logged)
        {
            EXPECT_TRUE(m_log.Contains(test.logged));
        }
    }
    EXPECT_EQ(contact->GetLogin(), L"bob@example.org");
    EXPECT_EQ(contact->GetSmartAccessOutgoing(), 5u);
    EXPECT_EQ(computer->GetSmartAccessIncoming(), 6u);
    EXPECT_EQ(contact->GetDisplayNameProperty(), L"Bobby");
    EXPECT_EQ(contact->GetDisplayName(), L"Bob");
    EXPECT_EQ(computer->GetPassword().Length(), 16u);
    EXPECT_EQ(contact->GetNote(), L"met at work");
    EXPECT_TRUE(computer->HadConnection());
    EXPECT_EQ(contact->GetPictureBaseURL(), "https://pictures.example/bob");
    EXPECT_EQ(computer->GetName(), L"Desk");

    // Only entries take properties.
    EXPECT_FALSE(m_root->SetItemProperty(m_root->GetGroup(1), {1, 36, std::wstring(L"x")}));
    EXPECT_FALSE(m_root->SetItemProperty(nullptr, {1, 36, std::wstring(L"x")}));
    EXPECT_TRUE(m_log.Contains("SetItemProperty failed. No valid item given."));
}

TEST_F(CBListRootTest, PropertyListsCountWhatWasAppliedAndSkipMissingEntries)
{
    BuildTree();
    const std::vector<klbuddytypes::ItemPropertyRecord> properties = {
        {10, 36, std::wstring(L"first")}, {10, 33, std::wstring(L"Bobby")},
        {99, 36, std::wstring(L"lost")},  {99, 36, std::wstring(L"lost too")},
        {11, 36, std::wstring(L"desk")},  {11, 9, std::wstring(L"refused")},
        {10, 36, std::wstring(L"again")},
    };
    EXPECT_EQ(m_root->SetItemProperties(properties), 4u);
    EXPECT_EQ(m_root->GetContact(10)->GetNote(), L"again");
    EXPECT_EQ(m_root->GetComputer(11)->GetNote(), L"desk");
    EXPECT_FALSE(m_log.Contains("item with ID not found"));

    const std::vector<klbuddytypes::ConnectionPropertyRecord> connection = {
        {10, 0, 0, 57, 1u}, {10, 0, 0, 58, 2u}, {0, 5001, 0, 59, 3u},
        {0, 0, 2, 70, 4u},  {0, 0, 2, 65, 5u},  {77, 0, 0, 57, 6u},
    };
    EXPECT_EQ(m_root->SetConnectionProperties(connection), 4u);
    EXPECT_EQ(m_root->GetItem(10)->GetConnectionProperties().Get(57), 1u);
    EXPECT_EQ(m_root->GetItem(10)->GetConnectionProperties().Get(58), 2u);
    EXPECT_EQ(m_root->GetContact(10)->GetMachines().at(0)->GetConnectionProperties().Get(59), 3u);
    EXPECT_EQ(m_root->GetGroup(2)->GetConnectionProperties().Get(70), 4u);
}

TEST_F(CBListRootTest, AConnectionPropertyAddressesItsItemByTheFirstNonZeroID)
{
    BuildTree();
    ASSERT_TRUE(m_root->AddGroup(GroupOf(5)));
    struct Case
    {
        const char* name;
        klbuddytypes::ConnectionPropertyRecord record;
        std::shared_ptr<CBListItem> changed;
        const char* logged;
    };
    const Case cases[] = {
        {"entry before client and group", {11, 5001, 2, 60, 41u}, m_root->GetItem(11), nullptr},
        {"client before group",
         {0, 5003, 1, 61, 42u},
         m_root->GetContact(20)->GetMachines().at(0),
         nullptr},
        {"group 5", {0, 0, 5, 62, 43u}, m_root->GetGroup(5), nullptr},
        {"a key that is no connection property",
         {0, 0, 5, 65, 44u},
         nullptr,
         "BListRoot.SetConnectionProperty: invalid parameter 65"},
        {"66 neither",
         {0, 0, 5, 66, 45u},
         nullptr,
         "BListRoot.SetConnectionProperty: invalid parameter 66"},
        {"nothing addressed",
         {0, 0, 0, 57, 46u},
         nullptr,
         "BListRoot.GetItemForConnectionProperty: item with ID not found: 0"},
        {"an unknown group names the entry ID",
         {0, 0, 9, 57, 47u},
         nullptr,
         "BListRoot.GetItemForConnectionProperty: item with ID not found: 0"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(m_root->SetConnectionProperty(test.record), test.changed != nullptr);
        if (test.changed)
        {
            const auto value = std::get<std::uint32_t>(test.record.value);
            EXPECT_EQ(test.changed->GetConnectionProperties().Get(test.record.key), value);
        }
        if (test.logged)
        {
            EXPECT_TRUE(m_log.Contains(test.logged));
        }
    }
    EXPECT_EQ(m_root->GetGroup(5)->GetConnectionProperties().Get(65), 0u);
}

TEST_F(CBListRootTest, MovingAnEntryKeepsItsMachinesAndOrder)
{
    BuildTree();
    ASSERT_TRUE(m_root->AddBuddy(ComputerOf(12, 1, 5004)));
    ASSERT_TRUE(m_root->MoveBuddy({10, 2}));
    const auto bob = m_root->GetContact(10);
    EXPECT_EQ(bob->GetParent(), m_root->GetGroup(2));
    EXPECT_EQ(bob->GetMachines().size(), 1u);
    EXPECT_EQ(m_root->GetGroupIDByBuddyID(10), 2u);
    const auto friends = m_root->GetGroup(1)->GetChildren();
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends[0]->GetID(), 11u);
    EXPECT_EQ(friends[1]->GetID(), 12u);
    const auto work = m_root->GetGroup(2)->GetChildren();
    ASSERT_EQ(work.size(), 2u);
    EXPECT_EQ(work[1], bob);

    struct Case
    {
        klbuddytypes::MoveRecord record;
        const char* logged;
    };
    const Case refused[] = {
        {{99, 1}, "BuddyList: MoveBuddy: buddy with ID 99 not found"},
        {{10, 9}, "BuddyList: MoveBuddy: destination group with ID 9 does not exist"},
    };
    for (const Case& test : refused)
    {
        SCOPED_TRACE(test.logged);
        EXPECT_FALSE(m_root->MoveBuddy(test.record));
        EXPECT_TRUE(m_log.Contains(test.logged));
        EXPECT_EQ(m_root->GetGroupIDByBuddyID(10), 2u);
    }
}

TEST_F(CBListRootTest, StatesOfComputersAndMachines)
{
    BuildTree();
    bool changed = true;
    m_root->ChangeComputerState({11, 1, std::nullopt, std::nullopt}, &changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_root->GetComputer(11)->GetState(), 1u);
    // Feature values alone are no state change.
    m_root->ChangeComputerState({11, 1, 0x21u, 0x22u}, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(m_root->GetComputer(11)->GetSupportedFeatures(), 0x21u);
    EXPECT_EQ(m_root->GetComputer(11)->GetSupportedFeatures2(), 0x22u);
    m_root->ChangeComputerState({11, 0, std::nullopt, std::nullopt});
    EXPECT_EQ(m_root->GetComputer(11)->GetSupportedFeatures(), 0x21u);
    changed = true;
    m_root->ChangeComputerState({10, 1, std::nullopt, std::nullopt}, &changed);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(m_log.Contains("BListRoot.ChangeComputerState: invalid buddy ID 10"));

    // Machine 7001 is Bob's in Friends and Carol's in Work: one each.
    ASSERT_TRUE(m_root->AddMachine(MachineOf(10, 7002, 5009)));
    EXPECT_TRUE(m_root->ChangeMachineState({7001, 4}, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(m_root->GetContact(10)->GetMachines().at(0)->GetState(), 4u);
    EXPECT_EQ(m_root->GetContact(10)->GetMachines().at(1)->GetState(), 0u);
    EXPECT_EQ(m_root->GetContact(20)->GetMachines().at(0)->GetState(), 4u);
    EXPECT_TRUE(m_root->ChangeMachineState({7001, 4}, &changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(m_root->ChangeMachineState({7999, 4}, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(
        m_log.Contains("BListRoot.ChangeMachineState: machine with session ID 7999 not found"));

    m_root->ChangeSharedGroupPermission(2, 7);
    EXPECT_EQ(m_root->GetGroup(2)->GetSharedPermission(), 7u);
    m_root->ChangeSharedGroupPermission(9, 7);
    EXPECT_TRUE(m_log.Contains("CBListRoot::ChangeSharedGroupPermission: Group not found 9"));
}

TEST_F(CBListRootTest, ExpandStatesAreReportedWhereServerAndTreeDiffer)
{
    struct Case
    {
        std::uint32_t serverState;
        bool expandedHere;
        int reported;  // 1 expanded, -1 collapsed, 0 not reported
    };
    const Case cases[] = {
        {0, true, 1}, {0, false, -1}, {1, true, 0}, {1, false, -1}, {2, true, 1}, {2, false, 0},
    };
    std::uint32_t id = 0;
    for (const Case& test : cases)
    {
        ++id;
        ASSERT_TRUE(m_root->AddGroup(GroupOf(id)));
        m_root->GetGroup(id)->SetExpandState(test.serverState);
        m_root->GetGroup(id)->SetExpanded(test.expandedHere);
    }
    std::vector<std::uint32_t> expanded = {99};
    std::vector<std::uint32_t> collapsed = {99};
    m_root->GetExpandStateChanges(expanded, collapsed);
    EXPECT_EQ(expanded, (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(collapsed, (std::vector<std::uint32_t>{2, 4}));
}

// Readers on other threads (the login, the IPC handler, the name cache)
// while the contact list fills the tree: both run before the first group
// comes and go on until each has found what was added.
TEST_F(CBListRootTest, ReadersOnTwoThreadsWhileTheTreeIsFilled)
{
    const kltest::ScopedEdition fullClient(1);
    std::atomic<int> started{0};
    std::atomic<bool> done{false};
    struct Reader
    {
        std::atomic<bool> found{false};
        std::thread thread;
    };
    const auto read = [this, &started, &done](Reader& reader)
    {
        ++started;
        while (!done.load())
        {
            std::size_t found = 0;
            for (std::uint32_t i = 1; i <= 50; ++i)
            {
                found += m_root->GetItem(1000 + i) ? 1 : 0;
                found += m_root->GetComputerByClientID(5000 + i, false) ? 1 : 0;
                found += m_root->GetBuddyName(i, L"x").empty() ? 0 : 1;
                found += m_root->GetContactByClientID(6000 + i, false) ? 1 : 0;
            }
            if (found != 0)
            {
                reader.found = true;
            }
        }
    };
    Reader readers[2];
    for (Reader& reader : readers)
    {
        reader.thread = std::thread([&read, &reader] { read(reader); });
    }
    EXPECT_TRUE(kltest::WaitUntil([&started] { return started.load() == 2; }));
    for (std::uint32_t group = 1; group <= 5; ++group)
    {
        // No ASSERT while the readers run: they must be joined first.
        EXPECT_TRUE(m_root->AddGroup(GroupOf(group)));
        for (std::uint32_t i = 1; i <= 10; ++i)
        {
            const std::uint32_t n = (group - 1) * 10 + i;
            EXPECT_TRUE(m_root->AddBuddy(ContactOf(2000 + n, group, n, L"contact")));
            EXPECT_TRUE(m_root->AddMachine(MachineOf(2000 + n, 7000 + n, 6000 + n)));
            EXPECT_TRUE(m_root->AddBuddy(ComputerOf(1000 + n, group, 5000 + n, L"computer")));
            m_root->SetItemProperty({1000 + n, 36, std::wstring(L"note")});
        }
    }
    EXPECT_TRUE(m_root->MoveBuddy({1001, 5}));
    // Everything is in the tree now: each reader finds it on its next pass.
    EXPECT_TRUE(kltest::WaitUntil([&readers]
                                  { return readers[0].found.load() && readers[1].found.load(); }))
        << "a reader found nothing of the filled tree";
    done = true;
    for (Reader& reader : readers)
    {
        reader.thread.join();
    }
    EXPECT_EQ(m_root->GetGroup(5)->GetChildCount(), 21u);
    for (std::uint32_t n = 1; n <= 50; ++n)
    {
        EXPECT_EQ(m_root->GetContactByClientID(6000 + n, false), m_root->GetItem(2000 + n));
    }
}

}  // namespace
}  // namespace klgui
