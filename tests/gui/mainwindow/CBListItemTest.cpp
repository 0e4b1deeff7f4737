#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/CBListItem.h"
#include "gui/mainwindow/CBListMachine.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

// A concrete item of a chosen type that can take children of any kind.
class FolderItem : public CBListItem
{
public:
    FolderItem(std::uint32_t id, std::uint32_t type, bool expandable = false)
        : CBListItem(id, expandable), m_type(type)
    {
    }
    FolderItem(const FolderItem& other) = default;

    std::uint32_t GetType() const override { return m_type; }
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                      const ChildFilter* filter) const override
    {
        return FinishClone(std::make_shared<FolderItem>(*this), newParent, filter);
    }
    std::uint32_t Add(const std::shared_ptr<CBListItem>& child) { return AppendChild(child); }

private:
    std::uint32_t m_type;
};

std::shared_ptr<FolderItem> Folder(std::uint32_t id, std::uint32_t type = CBListItem::TypeGroup)
{
    return std::make_shared<FolderItem>(id, type, type == CBListItem::TypeGroup);
}

std::shared_ptr<CBListMachine> Machine(std::uint32_t session, std::uint32_t client,
                                       std::uint32_t kind = 1)
{
    klbuddytypes::MachineRecord record;
    record.machineID = session;
    record.clientID = client;
    record.clientType = kind;
    return std::make_shared<CBListMachine>(record);
}

std::vector<std::uint32_t> ChildIDs(const CBListItem& item)
{
    std::vector<std::uint32_t> ids;
    for (const auto& child : item.GetChildren())
    {
        ids.push_back(child->GetID());
    }
    return ids;
}

TEST(CBListItemTest, RemoveChildMatchesIdAndTypeAndKeepsTheOrder)
{
    struct Case
    {
        const char* name;
        std::uint32_t id;
        std::uint32_t type;
        bool removed;
        std::vector<std::uint32_t> left;
    };
    const Case cases[] = {
        {"the contact of id 2", 2, CBListItem::TypeContact, true, {1, 2, 3}},
        {"id matches, type differs", 2, CBListItem::TypeGroup, false, {1, 2, 2, 3}},
        {"type matches, id differs", 9, CBListItem::TypeContact, false, {1, 2, 2, 3}},
        {"the computer of id 2", 2, CBListItem::TypeComputer, true, {1, 2, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto parent = Folder(100);
        parent->Add(Folder(1, CBListItem::TypeContact));
        parent->Add(Folder(2, CBListItem::TypeComputer));
        parent->Add(Folder(2, CBListItem::TypeContact));
        parent->Add(Folder(3, CBListItem::TypeContact));
        EXPECT_EQ(parent->RemoveChild(c.id, c.type), c.removed);
        EXPECT_EQ(ChildIDs(*parent), c.left);
    }
}

TEST(CBListItemTest, RemovingOrDroppingAnItemEmptiesItsSubtreeEvenWhileItIsHeld)
{
    const auto root = Folder(1, CBListItem::TypeRoot);
    const auto group = Folder(2);
    const auto contact = Folder(3, CBListItem::TypeContact);
    root->Add(group);
    group->Add(contact);
    contact->Add(Machine(40, 400));
    ASSERT_TRUE(root->RemoveChild(2, CBListItem::TypeGroup));
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(group->GetChildCount(), 0u);
    EXPECT_EQ(contact->GetChildCount(), 0u);

    // The destructor clears too: a child kept elsewhere loses its own.
    auto other = Folder(5);
    const auto kept = Folder(6, CBListItem::TypeContact);
    other->Add(kept);
    kept->Add(Machine(41, 401));
    other.reset();
    EXPECT_EQ(kept->GetChildCount(), 0u);
}

TEST(CBListItemTest, ChildrenAreLinkedToTheirParentAndIndexedInOrder)
{
    const auto parent = Folder(1);
    const auto child = Folder(2, CBListItem::TypeContact);
    EXPECT_EQ(parent->Add(child), 1u);
    EXPECT_EQ(parent->Add(Folder(3, CBListItem::TypeContact)), 2u);
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_EQ(parent->GetChild(0), child);
    EXPECT_EQ(parent->GetChild(1)->GetID(), 3u);
    EXPECT_EQ(parent->GetChild(2), nullptr);  // index == count
    EXPECT_EQ(parent->GetChild(0xFFFFFFFFu), nullptr);

    FolderItem unowned(9, CBListItem::TypeGroup, true);
    EXPECT_THROW(unowned.Add(Folder(10)), std::bad_weak_ptr);
    EXPECT_EQ(unowned.GetChildCount(), 0u);
}

TEST(CBListItemTest, OnlyExpandableItemsChangeTheirExpandedFlag)
{
    struct Case
    {
        const char* name;
        std::shared_ptr<CBListItem> item;
        bool startsExpanded;
        bool afterTrue;
    };
    const Case cases[] = {
        {"group", Folder(1), true, true},
        {"contact", Folder(2, CBListItem::TypeContact), false, false},
        {"computer", Folder(3, CBListItem::TypeComputer), false, false},
        {"machine", Machine(4, 40), false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item->IsExpanded(), c.startsExpanded);
        c.item->SetExpanded(false);
        EXPECT_FALSE(c.item->IsExpanded());
        c.item->SetExpanded(true);
        EXPECT_EQ(c.item->IsExpanded(), c.afterTrue);
    }
}

TEST(CBListItemTest, MachineSearchesWalkDepthFirstAndStopAtMachines)
{
    const auto root = Folder(1, CBListItem::TypeRoot);
    const auto first = Folder(2);
    const auto second = Folder(3);
    root->Add(first);
    root->Add(second);
    const auto contact = Folder(10, CBListItem::TypeContact);
    first->Add(contact);
    const auto early = Machine(501, 7000);
    const auto late = Machine(502, 7000);
    contact->Add(early);
    contact->Add(late);
    const auto other = Folder(11, CBListItem::TypeContact);
    second->Add(other);
    const auto elsewhere = Machine(503, 8000);
    other->Add(elsewhere);
    // Below a machine nothing is searched: give one a child machine.
    const auto holder = Machine(505, 9001);
    other->Add(holder);
    const auto source = Folder(12, CBListItem::TypeContact);
    source->Add(Machine(504, 9000));
    source->CopyChildrenInto(holder, nullptr);
    ASSERT_EQ(holder->GetChildCount(), 1u);
    ASSERT_NE(holder->FindMachineByClientID(9000), nullptr);

    EXPECT_EQ(root->FindMachineByClientID(7000), early);
    EXPECT_EQ(root->FindMachineBySessionID(502), late);
    EXPECT_EQ(root->FindMachineByClientID(8000), elsewhere);
    EXPECT_EQ(second->FindMachineBySessionID(501), nullptr);
    EXPECT_EQ(root->FindMachineByClientID(9000), nullptr);
    EXPECT_EQ(root->FindMachineBySessionID(7000), nullptr);  // a client ID is no session ID
}

TEST(CBListItemTest, CopiesAreFilteredDeepCopies)
{
    const auto root = Folder(1, CBListItem::TypeRoot);
    const auto group = Folder(2);
    root->Add(group);
    group->SetName(L"Friends");
    group->SetExpanded(false);
    const auto contact = Folder(3, CBListItem::TypeContact);
    group->Add(contact);
    contact->Add(Machine(30, 300));
    group->Add(Folder(4, CBListItem::TypeComputer));

    const auto target = Folder(50, CBListItem::TypeRoot);
    const CBListItem::ChildFilter noMachines = [](const std::shared_ptr<CBListItem>& child)
    { return child->GetType() != CBListItem::TypeMachine; };
    root->CopyChildrenInto(target, &noMachines);

    ASSERT_EQ(target->GetChildCount(), 1u);
    const auto copy = target->GetChild(0);
    EXPECT_NE(copy, group);
    EXPECT_EQ(copy->GetParent(), target);
    EXPECT_EQ(copy->GetName(), L"Friends");
    EXPECT_TRUE(copy->IsExpanded());  // a copy is shown opened
    EXPECT_EQ(ChildIDs(*copy), (std::vector<std::uint32_t>{3, 4}));
    EXPECT_EQ(copy->GetChild(0)->GetParent(), copy);
    EXPECT_EQ(copy->GetChild(0)->GetChildCount(), 0u);
    EXPECT_EQ(contact->GetChildCount(), 1u);  // the source keeps its machine

    // Without a filter everything is copied, replacing what the target had.
    root->CopyChildrenInto(target, nullptr);
    ASSERT_EQ(target->GetChildCount(), 1u);
    EXPECT_EQ(target->GetChild(0)->GetChild(0)->GetChildCount(), 1u);
    const CBListItem::ChildFilter none = [](const std::shared_ptr<CBListItem>&) { return false; };
    root->CopyChildrenInto(target, &none);
    EXPECT_EQ(target->GetChildCount(), 0u);
    EXPECT_EQ(root->GetChildCount(), 1u);
}

TEST(CBListItemTest, ReadersSeeAConsistentTreeWhileItChanges)
{
    const auto group = Folder(1);
    std::atomic<bool> done{false};
    auto read = [&]
    {
        while (!done)
        {
            for (std::uint32_t i = 0; i < group->GetChildCount(); ++i)
            {
                if (const auto child = group->GetChild(i))
                {
                    EXPECT_FALSE(child->GetDisplayName().empty());
                }
            }
            group->FindMachineByClientID(5);
            group->GetName();
        }
    };
    std::thread firstReader(read);
    std::thread secondReader(read);
    for (std::uint32_t i = 1; i <= 400; ++i)
    {
        const auto contact = Folder(i, CBListItem::TypeContact);
        contact->SetName(L"contact " + std::to_wstring(i));
        contact->Add(Machine(i, 5));
        group->Add(contact);
        group->SetName(L"renamed " + std::to_wstring(i));
        if (i % 3 == 0)
        {
            group->RemoveChild(i - 1, CBListItem::TypeContact);
        }
        if (i % 100 == 0)
        {
            group->Clear();
        }
    }
    done = true;
    firstReader.join();
    secondReader.join();
    EXPECT_EQ(group->GetChildCount(), 0u);
}

class CBListMachineTest : public ::testing::Test
{
protected:
    kltest::GuiSettingsFixture m_settings;
};

TEST_F(CBListMachineTest, ShownNameFollowsTheKindAndTheLinkedComputer)
{
    const std::wstring browser = TranslateStringID(L"IDS_BUDDY_BROWSER");
    const std::wstring idLabel = TranslateStringID(L"IDS_BUDDY_ID");
    EXPECT_EQ(browser, L"Web browser");
    EXPECT_EQ(idLabel, L"ID");
    struct Case
    {
        std::uint32_t kind;
        std::wstring shown;
    };
    const Case cases[] = {
        {0, L"ID 123456789"},
        {1, L"ID 123456789"},
        {CBListMachine::MachineKindBrowser, L"Web browser"},
        {3, L"ID 123456789"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const auto machine = Machine(77, 123456789, c.kind);
        EXPECT_EQ(machine->GetName(), L"123456789");
        EXPECT_EQ(machine->GetDisplayName(), c.shown);

        const auto computer = Folder(5, CBListItem::TypeComputer);
        computer->SetName(L"Bob's desk");
        machine->SetLinkedComputer(computer);
        EXPECT_EQ(machine->GetDisplayName(), L"Bob's desk");
        machine->SetLinkedComputer(nullptr);
        EXPECT_EQ(machine->GetDisplayName(), c.shown);
    }
}

TEST_F(CBListMachineTest, StateValuesComeFromTheRecordOrTheLinkedComputer)
{
    klbuddytypes::MachineRecord record;
    record.machineID = 12;
    record.clientID = 34;
    record.supportedFeatures = 0x11;
    record.state = 1;  // the tree sets the state itself
    record.connectionProperties.Set(57, 5);
    const auto machine = std::make_shared<CBListMachine>(record);
    EXPECT_EQ(machine->GetID(), 12u);
    EXPECT_EQ(machine->GetSessionID(), 12u);
    EXPECT_EQ(machine->GetClientID(), 34u);
    EXPECT_EQ(machine->GetState(), 0u);
    EXPECT_EQ(machine->GetStateInfo1(), 0x11u);
    EXPECT_EQ(machine->GetStateInfo2(), 0u);  // absent
    EXPECT_EQ(machine->GetConnectionProperties().Get(57), 5u);

    struct Update
    {
        const char* name;
        std::optional<std::uint32_t> first;
        std::optional<std::uint32_t> second;
        std::uint32_t expectFirst;
        std::uint32_t expectSecond;
    };
    const Update updates[] = {
        {"both absent keep both", std::nullopt, std::nullopt, 0x11, 0},
        {"only the second", std::nullopt, 0x22u, 0x11, 0x22},
        {"only the first", 0x33u, std::nullopt, 0x33, 0x22},
        {"a present 0 overwrites", 0u, 0u, 0, 0},
    };
    for (const auto& u : updates)
    {
        SCOPED_TRACE(u.name);
        klbuddytypes::MachineRecord change;
        change.supportedFeatures = u.first;
        change.supportedFeatures2 = u.second;
        machine->UpdateStateInfo(change);
        EXPECT_EQ(machine->GetStateInfo1(), u.expectFirst);
        EXPECT_EQ(machine->GetStateInfo2(), u.expectSecond);
    }

    // A computer entry's values win while it is linked.
    class StatefulComputer : public FolderItem
    {
    public:
        StatefulComputer() : FolderItem(8, CBListItem::TypeComputer) {}
        std::uint32_t GetStateInfo1() const override { return 0xA; }
        std::uint32_t GetStateInfo2() const override { return 0xB; }
    };
    machine->SetLinkedComputer(std::make_shared<StatefulComputer>());
    EXPECT_EQ(machine->GetStateInfo1(), 0xAu);
    EXPECT_EQ(machine->GetStateInfo2(), 0xBu);
}

TEST_F(CBListMachineTest, ACloneSharesTheLinkedComputerAndCopiesTheRest)
{
    const auto machine = Machine(90, 900);
    machine->SetState(3);
    machine->SetTextProperty(L"office");
    const auto computer = Folder(6, CBListItem::TypeComputer);
    machine->SetLinkedComputer(computer);
    const auto parent = Folder(7, CBListItem::TypeContact);

    const auto copy = std::dynamic_pointer_cast<CBListMachine>(machine->Clone(parent, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, machine);
    EXPECT_EQ(copy->GetParent(), parent);
    EXPECT_EQ(copy->GetLinkedComputer(), computer);
    EXPECT_EQ(copy->GetState(), 3u);
    EXPECT_EQ(copy->GetTextProperty(), L"office");
    EXPECT_EQ(copy->GetSessionID(), 90u);
    EXPECT_FALSE(copy->IsExpanded());
    copy->SetState(4);
    EXPECT_EQ(machine->GetState(), 3u);
}

TEST_F(CBListMachineTest, OwnMachineIsAComputerOrMachineOfThisInstallationsClientID)
{
    m_settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(123456789));
    struct Case
    {
        const char* name;
        std::shared_ptr<CBListItem> item;
        bool own;
    };
    class NumberedItem : public FolderItem
    {
    public:
        NumberedItem(std::uint32_t type, std::uint32_t client)
            : FolderItem(1, type), m_client(client)
        {
        }
        std::uint32_t GetClientID() const override { return m_client; }

    private:
        std::uint32_t m_client;
    };
    const Case cases[] = {
        {"this machine", Machine(1, 123456789), true},
        {"another machine", Machine(1, 123456788), false},
        {"this computer", std::make_shared<NumberedItem>(CBListItem::TypeComputer, 123456789),
         true},
        {"a contact with that ID",
         std::make_shared<NumberedItem>(CBListItem::TypeContact, 123456789), false},
        {"a group with that ID", std::make_shared<NumberedItem>(CBListItem::TypeGroup, 123456789),
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CBListMachine::IsOwnMachine(*c.item), c.own);
    }
}

}  // namespace
}  // namespace klgui
