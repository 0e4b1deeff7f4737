/*
 * Raises contact-list events by hand and checks what the handlers behind
 * ConnectContactTreeRemovals take out of the tree. No tree is passed to that call, so SetUp
 * installs the filled one as the CBListRoot instance and TearDown uninstalls it. The single test
 * works through one machine, one entry, an account, a computer and a whole group in turn; each
 * step starts from the tree the step before left, so the order matters.
 */
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/tree/ContactTreeRemovals.h"

namespace
{

using klgui::CBuddyClientReceive;

// A tree of two groups: a computer and a contact signed in on two machines
// in the first, nothing in the second.
class ContactTreeRemovalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        klgui::CBListRoot::SetInstance(m_root);
        for (const std::uint32_t id : {7u, 8u})
        {
            klbuddytypes::GroupRecord group;
            group.groupID = id;
            // A fatal failure here ends SetUp, and gtest then skips the test body, so the events
            // never meet a half-filled tree.
            ASSERT_TRUE(m_root->AddGroup(group));
        }
        klbuddytypes::EntryRecord computer;
        computer.entryID = 11;
        computer.groupID = 7;
        computer.clientID = 1000002;
        ASSERT_TRUE(m_root->AddBuddy(computer));
        klbuddytypes::EntryRecord contact;
        contact.entryID = 12;
        contact.groupID = 7;
        contact.accountID = 3000002;
        ASSERT_TRUE(m_root->AddBuddy(contact));
        for (const std::uint32_t machine : {5001u, 5002u})
        {
            klbuddytypes::MachineRecord record;
            record.entryID = 12;
            // Each machine gets a client ID of its own, 1000 above its machine ID: 5001 has 6001
            // and 5002 has 6002.
            record.clientID = machine + 1000;
            record.machineID = machine;
            ASSERT_TRUE(m_root->AddMachine(record));
        }
    }
    void TearDown() override { klgui::CBListRoot::SetInstance(nullptr); }

    std::shared_ptr<klgui::CBListRoot> m_root = klgui::CBListRoot::Create();
    // Declared after m_root and so destroyed first: the handlers are disconnected before the
    // fixture lets go of its tree.
    boost::signals2::scoped_connection m_removals = klgui::ConnectContactTreeRemovals();
};

TEST_F(ContactTreeRemovalsTest, WhatTheEventsSayWentAwayLeavesTheTree)
{
    // Entry, client and machine ID of the first machine record, in this order.
    const klbuddytypes::ThreeValues gone{12, 6001, 5001};
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_REMOVE_MACHINE, gone);
    ASSERT_NE(m_root->GetContact(12), nullptr);
    EXPECT_EQ(m_root->GetContact(12)->GetChildCount(), 1u) << "the other machine stays";

    const std::uint32_t computer = 11;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_REMOVE_BUDDY, computer);
    EXPECT_EQ(m_root->GetItem(11), nullptr);
    EXPECT_NE(m_root->GetItem(12), nullptr);
    // An entry the tree does not know changes nothing.
    const std::uint32_t unknown = 99;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_REMOVE_BUDDY, unknown);
    EXPECT_NE(m_root->GetItem(12), nullptr);

    // A confirmed delete names the contact by its account.
    const std::uint32_t account = 3000002;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_CONTACT_DELETED, account);
    EXPECT_EQ(m_root->GetItem(12), nullptr);
    klbuddytypes::EntryRecord again;
    // Entry 11 is gone, so client ID 1000002 is free for a new entry. The event below carries this
    // client ID, not entry ID 13.
    again.entryID = 13;
    again.groupID = 7;
    again.clientID = 1000002;
    ASSERT_TRUE(m_root->AddBuddy(again));
    const std::uint32_t machineID = 1000002;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_COMPUTER_DELETED, machineID);
    EXPECT_EQ(m_root->GetItem(13), nullptr);

    // Group 7 is empty by now; without a fresh entry the test could not show that a group takes
    // its entries along.
    klbuddytypes::EntryRecord last;
    last.entryID = 14;
    last.groupID = 7;
    last.accountID = 3000004;
    ASSERT_TRUE(m_root->AddBuddy(last));
    const std::uint32_t group = 7;
    CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_REMOVE_GROUP, group);
    EXPECT_EQ(m_root->GetGroup(7), nullptr);
    EXPECT_EQ(m_root->GetItem(14), nullptr) << "the group's entries go with it";
    EXPECT_NE(m_root->GetGroup(8), nullptr);
}

}  // namespace
