#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "tests/gui/contacts/tree/ContactTreeBuilders.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

using kltest::MakeComputer;
using kltest::MakeContact;
using kltest::MakeGroup;
using kltest::MakeMachine;

constexpr std::uint32_t kOwnClientID = 123456789;

TEST(BListContactTest, ShowsTheAliasElseItsOwnNameElseTheLogin)
{
    struct Case
    {
        const char* name;
        std::wstring alias;
        std::wstring displayNameProperty;
        std::wstring login;
        std::wstring shown;
    };
    const Case cases[] = {
        {"all three", L"Bobby", L"Bob B.", L"bob@example.org", L"Bobby"},
        {"no alias", L"", L"Bob B.", L"bob@example.org", L"Bob B."},
        {"only the login", L"", L"", L"bob@example.org", L"bob@example.org"},
        {"nothing", L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Whatever the order the sources come in, the shown name follows.
        const auto contact = MakeContact(10, 5001);
        contact->SetLogin(c.login);
        contact->SetDisplayNameProperty(c.displayNameProperty);
        contact->SetName(c.alias);
        EXPECT_EQ(contact->GetDisplayName(), c.shown);
        const auto reversed = MakeContact(11, 5002, c.alias);
        reversed->SetDisplayNameProperty(c.displayNameProperty);
        reversed->SetLogin(c.login);
        EXPECT_EQ(reversed->GetDisplayName(), c.shown);
    }
}

TEST(BListContactTest, IsBuiltFromItsEntryAndCopiedWhole)
{
    klbuddytypes::EntryRecord record;
    record.entryID = 10;
    record.accountID = 5001;
    record.alias = L"Ann";
    record.accountType = 52;
    record.accountFeatures = 104;
    record.pictureBaseURL = "https://pictures.example/ann";
    record.login = L"not taken from the record";
    record.connectionProperties.Set(70, 7);
    const auto contact = std::make_shared<BListContact>(record);
    EXPECT_EQ(contact->GetType(), CBListItem::TypeContact);
    EXPECT_EQ(contact->GetClientID(), 0u);
    EXPECT_EQ(contact->GetID(), 10u);
    EXPECT_EQ(contact->GetAccountID(), 5001u);
    EXPECT_EQ(contact->GetAccountType(), 52u);
    EXPECT_EQ(contact->GetAccountFeatures(), 104u);
    EXPECT_EQ(contact->GetPictureBaseURL(), "https://pictures.example/ann");
    EXPECT_EQ(contact->GetLogin(), L"");
    EXPECT_EQ(contact->GetConnectionProperties().Get(70), 7u);
    EXPECT_FALSE(contact->IsExpandable());

    contact->SetNote(L"met at the fair");
    contact->SetSmartAccessIncoming(28);
    contact->SetSmartAccessOutgoing(27);
    contact->SetLogin(L"ann@example.org");
    const auto group = MakeGroup(1, L"g");
    const auto copy = std::dynamic_pointer_cast<BListContact>(contact->Clone(group, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetNote(), L"met at the fair");
    EXPECT_EQ(copy->GetSmartAccessIncoming(), 28u);
    EXPECT_EQ(copy->GetSmartAccessOutgoing(), 27u);
    EXPECT_EQ(copy->GetLogin(), L"ann@example.org");
    EXPECT_EQ(copy->GetDisplayName(), L"Ann");
    EXPECT_EQ(copy->GetParent(), group);
}

class BListContactMachinesTest : public ::testing::Test
{
protected:
    BListContactMachinesTest()
    {
        m_settings.Set(L"ClientIdOfSession",
                       klhelper::PropertyValue(static_cast<int>(kOwnClientID)));
    }
    kltest::GuiSettingsFixture m_settings;
};

TEST_F(BListContactMachinesTest, SingleMachineSkipsThisInstallationOnlyWhenAsked)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> clients;
        bool skipOwn;
        int answer;  // index of the expected machine, -1 for none
    };
    const Case cases[] = {
        {"none", {}, true, -1},
        {"one, ours", {kOwnClientID}, false, 0},
        {"one, ours, skipping", {kOwnClientID}, true, 0},
        {"ours first, skipping", {kOwnClientID, 2000}, true, 1},
        {"ours second, skipping", {2000, kOwnClientID}, true, 0},
        {"ours first, not skipping", {kOwnClientID, 2000}, false, -1},
        {"neither ours", {2000, 3000}, true, -1},
        {"both ours", {kOwnClientID, kOwnClientID}, true, -1},
        {"three", {kOwnClientID, 2000, 3000}, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto contact = MakeContact(10, 5001);
        std::vector<std::shared_ptr<CBListMachine>> machines;
        std::uint32_t session = 60;
        for (const auto client : c.clients)
        {
            machines.push_back(MakeMachine(++session, client));
            contact->AddChild(machines.back());
        }
        const auto single = contact->GetSingleMachine(c.skipOwn);
        EXPECT_EQ(single, c.answer < 0 ? nullptr : machines[static_cast<std::size_t>(c.answer)]);
    }
}

TEST_F(BListContactMachinesTest, MachinesAreTheChildrenInOrder)
{
    const auto contact = MakeContact(10, 5001);
    const auto first = MakeMachine(61, 2000);
    const auto second = MakeMachine(62, 2000);
    contact->AddChild(first);
    contact->AddChild(second);
    EXPECT_EQ(contact->GetMachines(), (std::vector<std::shared_ptr<CBListMachine>>{first, second}));
    EXPECT_EQ(contact->FindMachineByClientID(2000), first);
    EXPECT_EQ(first->GetParent(), contact);
}

TEST(BListComputerTest, ShowsTheAliasElseItsIDAndTakesItsEntry)
{
    klbuddytypes::EntryRecord record;
    record.entryID = 12;
    record.clientID = 1000002;
    record.supportedFeatures = 0x40;
    record.hadConnection = true;
    record.password = klhelper::ByteArrayTuple::Copy("sealed", 6);  // set by its property
    const auto computer = std::make_shared<BListComputer>(record);
    EXPECT_EQ(computer->GetType(), CBListItem::TypeComputer);
    EXPECT_EQ(computer->GetDisplayName(), L"1000002");
    EXPECT_EQ(computer->GetClientID(), 1000002u);
    EXPECT_EQ(computer->GetSupportedFeatures(), 0x40u);
    EXPECT_EQ(computer->GetStateInfo1(), 0x40u);
    EXPECT_EQ(computer->GetSupportedFeatures2(), 0u);
    EXPECT_TRUE(computer->HadConnection());
    EXPECT_EQ(computer->GetPassword().Length(), 0u);
    EXPECT_EQ(computer->GetState(), 0u);
    computer->SetName(L"Bob's desk");
    EXPECT_EQ(computer->GetDisplayName(), L"Bob's desk");
    computer->SetName(L"");
    EXPECT_EQ(computer->GetDisplayName(), L"1000002");
}

TEST(BListComputerTest, StateSignalFiresOnlyOnAChangeAndIsNotCopied)
{
    const auto computer = MakeComputer(12, 1000002);
    std::vector<std::uint32_t> seen;
    computer->ConnectStateChanged([&] { seen.push_back(computer->GetState()); });
    const std::uint32_t states[] = {0, 1, 1, 2, 0, 0};
    for (const auto state : states)
    {
        computer->SetState(state);
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 0}));

    computer->SetPassword(klhelper::ByteArrayTuple::Copy("sealed", 6));
    computer->SetNote(L"server room");
    computer->SetSmartAccessOutgoing(3);
    computer->SetSupportedFeatures2(9);
    const auto copy =
        std::dynamic_pointer_cast<BListComputer>(computer->Clone(MakeGroup(1, L"g"), nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetPassword().Data(), computer->GetPassword().Data());  // shared bytes
    EXPECT_EQ(copy->GetNote(), L"server room");
    EXPECT_EQ(copy->GetSmartAccessOutgoing(), 3u);
    EXPECT_EQ(copy->GetStateInfo2(), 9u);
    copy->SetState(5);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(computer->GetState(), 0u);
}

TEST(BListComputerTest, AStateSlotMayChangeTheTree)
{
    const auto group = MakeGroup(1, L"g");
    const auto computer = MakeComputer(12, 1000002);
    group->AddChild(computer);
    computer->ConnectStateChanged(
        [&]
        {
            group->RemoveChild(12, CBListItem::TypeComputer);
            computer->SetName(L"gone");
        });
    computer->SetState(1);
    EXPECT_EQ(group->GetChildCount(), 0u);
    EXPECT_EQ(computer->GetDisplayName(), L"gone");
}

}  // namespace
}  // namespace klgui
