#include <gtest/gtest.h>

#include "gui/contacts/tree/CBListGroup.h"
#include "tests/gui/contacts/tree/ContactTreeBuilders.h"

namespace klgui
{
namespace
{

using kltest::MakeComputer;
using kltest::MakeContact;
using kltest::MakeGroup;
using kltest::MakeMachine;

TEST(CBListGroupTest, IsBuiltFromItsRecord)
{
    klbuddytypes::GroupRecord record;
    record.groupID = 17;
    record.name = L"Friends";
    record.expandState = 2;  // applied by the receiver, not here
    record.shared = true;
    record.externalSync = true;
    record.sharedPermission = 3;
    record.tag81Value = 81;
    record.tag82Text = L"eighty-two";
    record.tag111Value = 111;
    record.tag112Value = 112;
    record.connectionProperties.Set(59, 9);
    const auto group = std::make_shared<CBListGroup>(record);
    EXPECT_EQ(group->GetType(), CBListItem::TypeGroup);
    EXPECT_EQ(group->GetID(), 17u);
    EXPECT_EQ(group->GetName(), L"Friends");
    EXPECT_EQ(group->GetDisplayName(), L"Friends");
    EXPECT_EQ(group->GetExpandState(), CBListGroup::kExpandNotReported);
    EXPECT_TRUE(group->IsExpandable());
    EXPECT_TRUE(group->IsExpanded());
    EXPECT_TRUE(group->IsShared());
    EXPECT_TRUE(group->IsExternalSync());
    EXPECT_EQ(group->GetSharedPermission(), 3u);
    EXPECT_EQ(group->GetTag81Value(), 81u);
    EXPECT_EQ(group->GetTag82Text(), L"eighty-two");
    EXPECT_EQ(group->GetTag111Value(), 111u);
    EXPECT_EQ(group->GetTag112Value(), 112u);
    EXPECT_EQ(group->GetConnectionProperties().Get(59), 9u);
}

TEST(CBListGroupTest, TheFirstEntryOpensAGroupOnlyWhileItsStateIsUnreported)
{
    struct Case
    {
        const char* name;
        bool applyState;
        std::uint32_t state;
        bool expandedBefore;
        bool expandedAfterFirst;
    };
    const Case cases[] = {
        {"unreported, closed here", false, 0, false, true},
        {"reported 0, closed here", true, 0, false, true},
        {"collapsed at the server", true, 2, false, false},
        {"expanded at the server, closed here", true, 1, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto group = MakeGroup(1, L"g");
        if (c.applyState)
        {
            group->SetExpandState(c.state);
        }
        group->SetExpanded(c.expandedBefore);
        group->AddChild(MakeContact(10, 100));
        EXPECT_EQ(group->IsExpanded(), c.expandedAfterFirst);
        EXPECT_EQ(group->GetChild(0)->GetParent(), group);
        // The second entry never changes the flag.
        group->SetExpanded(false);
        group->AddChild(MakeComputer(11, 200));
        EXPECT_FALSE(group->IsExpanded());
    }
}

TEST(CBListGroupTest, ExpandStateAndWhetherItNeedsReporting)
{
    struct Case
    {
        std::uint32_t state;
        bool expandedHere;  // what the user did after the server's state came
        bool needsReport;
    };
    const Case cases[] = {
        {0, true, true},  {0, false, true}, {1, true, false},
        {1, false, true}, {2, true, true},  {2, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.expandedHere);
        const auto group = MakeGroup(1, L"g");
        group->SetExpandState(c.state);
        EXPECT_EQ(group->IsExpanded(), c.state == 1);
        group->SetExpanded(c.expandedHere);
        EXPECT_EQ(group->NeedsExpandStateReport(), c.needsReport);
    }
}

TEST(CBListGroupTest, FindsEntriesByTheirKeys)
{
    const auto group = MakeGroup(1, L"g");
    const auto alice = MakeContact(10, 5001, L"Alice");
    const auto bob = MakeContact(11, 5002, L"Bob");
    const auto desk = MakeComputer(12, 1000002, L"Desk");
    const auto sameEntryComputer = MakeComputer(10, 1000003);
    group->AddChild(alice);
    group->AddChild(bob);
    group->AddChild(desk);
    group->AddChild(sameEntryComputer);
    bob->AddChild(MakeMachine(70, 1000002));

    EXPECT_EQ(group->FindEntry(10), alice);  // the first of that entry ID
    EXPECT_EQ(group->FindEntry(12), desk);
    EXPECT_EQ(group->FindEntry(99), nullptr);
    EXPECT_EQ(group->FindContactByAccountID(5002), bob);
    EXPECT_EQ(group->FindContactByAccountID(1000002), nullptr);
    EXPECT_EQ(group->FindContactWithMachine(1000002), bob);
    EXPECT_EQ(group->FindContactWithMachine(1000003), nullptr);
    EXPECT_EQ(group->FindComputerByClientID(1000002), desk);
    EXPECT_EQ(group->FindComputerByClientID(5001), nullptr);
}

TEST(CBListGroupTest, RemoveEntryKeepsTheMachinesWhereRemoveChildClearsThem)
{
    const auto group = MakeGroup(1, L"g");
    const auto contact = MakeContact(10, 5001);
    group->AddChild(contact);
    contact->AddChild(MakeMachine(70, 7));
    EXPECT_FALSE(group->RemoveEntry(10, CBListItem::TypeComputer));
    EXPECT_TRUE(group->RemoveEntry(10, CBListItem::TypeContact));
    EXPECT_EQ(group->GetChildCount(), 0u);
    EXPECT_EQ(contact->GetChildCount(), 1u);  // moved elsewhere whole

    group->AddChild(contact);
    EXPECT_TRUE(group->RemoveChild(10, CBListItem::TypeContact));
    EXPECT_EQ(contact->GetChildCount(), 0u);
}

TEST(CBListGroupTest, ClonesCopyEveryFieldAndTheChildrenTheFilterKeeps)
{
    klbuddytypes::GroupRecord record;
    record.groupID = 4;
    record.name = L"Team";
    record.shared = true;
    record.sharedPermission = 2;
    record.tag82Text = L"t";
    const auto group = std::make_shared<CBListGroup>(record);
    group->SetExpandState(2);
    const auto contact = MakeContact(10, 5001, L"Alice");
    group->AddChild(contact);
    contact->AddChild(MakeMachine(70, 7));
    contact->AddChild(MakeMachine(71, 8));
    group->AddChild(MakeComputer(11, 1000002));
    const auto root = MakeGroup(99, L"copy parent");

    const CBListItem::ChildFilter noMachines = [](const std::shared_ptr<CBListItem>& child)
    { return child->GetType() != CBListItem::TypeMachine; };
    const auto copy = std::dynamic_pointer_cast<CBListGroup>(group->Clone(root, &noMachines));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetParent(), root);
    EXPECT_EQ(copy->GetName(), L"Team");
    EXPECT_EQ(copy->GetExpandState(), 2u);
    EXPECT_TRUE(copy->IsExpanded());  // a copy is shown opened
    EXPECT_TRUE(copy->IsShared());
    EXPECT_EQ(copy->GetSharedPermission(), 2u);
    EXPECT_EQ(copy->GetTag82Text(), L"t");
    ASSERT_EQ(copy->GetChildCount(), 2u);
    const auto copiedContact = std::dynamic_pointer_cast<BListContact>(copy->GetChild(0));
    ASSERT_NE(copiedContact, nullptr);
    EXPECT_NE(copiedContact, contact);
    EXPECT_EQ(copiedContact->GetAccountID(), 5001u);
    EXPECT_TRUE(copiedContact->GetMachines().empty());
    EXPECT_EQ(contact->GetMachines().size(), 2u);

    const CBListItem::ChildFilter none = [](const std::shared_ptr<CBListItem>&) { return false; };
    EXPECT_EQ(group->Clone(root, &none)->GetChildCount(), 0u);
    EXPECT_EQ(group->GetChildCount(), 2u);
}

}  // namespace
}  // namespace klgui
