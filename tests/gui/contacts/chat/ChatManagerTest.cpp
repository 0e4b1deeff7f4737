/*
 * Exercises the in-memory book of chats: how participants are identified and ordered, how chats
 * change with their members, and how a chat is found by its people. Identity ignores names, so
 * tests build people with a short helper and check names separately where they matter. Most tests
 * use a fresh manager of their own, while the tests that depend on user settings or the edition
 * install a scoped fixture first. The last ones run the manager from several threads and check the
 * shared instance.
 */
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/ChatSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

using ChatManagerTypes::ChatRecipient;
using ChatManagerTypes::ChatRecipientSet;
using kltest::Person;

// Keeps the order of the set, so comparing the returned names also checks how the members are
// sorted.
std::vector<std::wstring> ChatMemberNames(const ChatRecipientSet& recipients)
{
    std::vector<std::wstring> names;
    for (const ChatRecipient& recipient : recipients)
    {
        names.push_back(recipient.name);
    }
    return names;
}

TEST(ChatRecipient, IdentityIsAccountSessionAndMachine)
{
    // Differs from the person it is compared with in the extra ID, both names and the optional
    // value, yet counts as equal.
    ChatRecipient renamed(7, 9, 55, L"other", L"second", klhelper::SupportSessionIdentifier(0));
    renamed.optionalValue = 3;
    EXPECT_EQ(renamed, Person(7, 9, L"name"));
    EXPECT_NE(Person(7, 9), Person(7, 9, L"", 5));
    EXPECT_NE(Person(7, 9), Person(7, 0));
    EXPECT_NE(Person(7, 9), Person(0, 9));

    // Account first (machine-only people before all accounts, unsigned), then
    // the session number as a signed number, then the machine.
    const std::vector<ChatRecipient> ascending = {
        Person(0, 0xFFFFFFFFu), Person(1, 5, L"", -1),  Person(1, 9),
        Person(1, 2, L"", 1),   Person(0x80000000u, 0),
    };
    // Each neighbouring pair is compared both ways. Session -1 on machine 5 comes before session 0
    // on machine 9, and that comes before session 1 on machine 2, because the session outranks the
    // machine. Account 0x80000000 is last, where a signed comparison would put it first.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ascending[i] < ascending[i + 1]);
        EXPECT_FALSE(ascending[i + 1] < ascending[i]);
    }
    // Filling the set from the back shows that its order does not come from insertion. Of the two
    // later inserts, (7, 9) is new and (1, 9) is a duplicate despite its other name, so five
    // members become six.
    ChatRecipientSet set(ascending.rbegin(), ascending.rend());
    set.insert(renamed);  // equal to no member but Person(7, 9)
    set.insert(Person(1, 9, L"again"));
    EXPECT_EQ(set.size(), ascending.size() + 1);
}

TEST(ChatRecipient, DisplayNameAndNameOrder)
{
    struct Case
    {
        ChatRecipient recipient;
        bool append;
        std::wstring shown;
    };
    ChatRecipient secondOnly = Person(0, 123);
    secondOnly.secondName = L"Second";
    const Case cases[] = {
        {Person(0, 123, L"Ann"), true, L"Ann (123)"},
        {Person(0, 123, L"Ann"), false, L"Ann"},
        {Person(0, 123, L"Ann", 77), true, L"Ann"},
        {Person(4, 0, L"Ann"), true, L"Ann"},
        {secondOnly, true, L"Second (123)"},
        {Person(0, 0), true, L""},
        {Person(0, 123), true, L"123"},
        {Person(0, 4000000000u), false, L"4000000000"},
    };
    // The machine number is appended only when asked for, when there is a machine, and when the
    // session is 0: session 77 gives plain "Ann". With no name at all the number itself is shown,
    // without brackets and regardless of the flag, and as unsigned, so 4000000000 does not turn
    // negative.
    for (const Case& c : cases)
    {
        // The expected texts are plain ASCII, so narrowing them character by character for the
        // trace loses nothing.
        SCOPED_TRACE(std::string(c.shown.begin(), c.shown.end()));
        EXPECT_EQ(c.recipient.GetDisplayName(c.append), c.shown);
    }

    EXPECT_TRUE(ChatManagerTypes::LessByName(Person(0, 1, L"Ann"), Person(0, 1, L"Anna")));
    EXPECT_FALSE(ChatManagerTypes::LessByName(Person(0, 1, L"Anna"), Person(0, 1, L"Ann")));
    // Names compare by character code and not by the rules of a language: Z is 0x5A and A with
    // diaeresis is 0xC4. Equal names are not less than each other, which sorting relies on.
    EXPECT_TRUE(ChatManagerTypes::LessByName(Person(0, 1, L"Zed"), Person(0, 1, L"\u00c4ra")));
    EXPECT_FALSE(ChatManagerTypes::LessByName(Person(0, 1, L"Ann"), Person(0, 1, L"Ann")));
}

// A chat as invitations, joins and leaves shape it: the invited and the
// joining people are added, a repeated join under other names keeps the
// member until it is updated, a leave removes the member, and a new id from
// the other side moves the whole chat.
TEST(ChatManager, ChatsFollowInvitationsJoinsAndLeaves)
{
    ChatManager manager;
    const ChatRecipient own = Person(0, 111, L"me");
    const std::uint32_t chat = manager.AddChat({own, Person(20, 0, L"Bea")}, 500);
    // The own recipient is registered in a call of its own, although the same person is already
    // among the members.
    manager.SetOwnRecipient(chat, own);

    manager.AddRecipient(chat, Person(30, 0, L"Cid"));           // invited
    manager.AddRecipient(chat, Person(0, 444, L"Dora"));         // joined
    manager.AddRecipient(chat, Person(30, 0, L"Cid, renamed"));  // joined again
    // Account 0 sorts first, so Dora (0, 444) stands before Bea with account 20 although she was
    // added later. The repeated join left the old name of Cid in place.
    EXPECT_EQ(ChatMemberNames(manager.GetRecipients(chat)),
              (std::vector<std::wstring>{L"me", L"Dora", L"Bea", L"Cid"}));

    manager.UpdateRecipient(chat, Person(30, 0, L"Cid, renamed"));
    // Updating the member that is also the own recipient has to refresh both copies, or the two
    // names would drift apart.
    manager.UpdateRecipient(chat, Person(0, 111, L"me, renamed"));
    EXPECT_EQ(ChatMemberNames(manager.GetRecipients(chat)),
              (std::vector<std::wstring>{L"me, renamed", L"Dora", L"Bea", L"Cid, renamed"}));
    EXPECT_EQ(manager.GetOwnRecipient(chat).name, L"me, renamed");

    manager.RemoveRecipient(chat, Person(0, 444));  // left
    EXPECT_FALSE(manager.HasRecipient(chat, Person(0, 444)));
    EXPECT_TRUE(manager.HasRecipient(chat, Person(20, 0)));

    // The move takes the own recipient along with the members, and the old ID is unknown
    // afterwards.
    manager.ChangeChatId(chat, 900);
    EXPECT_TRUE(manager.IsUnknownChat(chat));
    EXPECT_EQ(ChatMemberNames(manager.GetRecipients(900)),
              (std::vector<std::wstring>{L"me, renamed", L"Bea", L"Cid, renamed"}));
    EXPECT_EQ(manager.GetOwnRecipient(900), own);

    // Renaming a chat to its own id keeps it.
    manager.ChangeChatId(900, 900);
    EXPECT_EQ(manager.GetRecipients(900).size(), 3u);

    manager.RemoveChat(900);
    EXPECT_FALSE(manager.HasChat(900));
}

TEST(ChatManager, WhichOperationsLeaveAChatBehindForAnUnknownId)
{
    struct Case
    {
        const char* operation;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*run)(ChatManager&, std::uint32_t);
        bool creates;
    };
    const Case cases[] = {
        {"GetRecipients", [](ChatManager& m, std::uint32_t id) { m.GetRecipients(id); }, true},
        {"GetRecipientList", [](ChatManager& m, std::uint32_t id) { m.GetRecipientList(id); },
         true},
        {"AddRecipient", [](ChatManager& m, std::uint32_t id) { m.AddRecipient(id, Person(1, 0)); },
         true},
        {"SetOwnRecipient",
         [](ChatManager& m, std::uint32_t id) { m.SetOwnRecipient(id, Person(1, 0)); }, true},
        {"GetOwnRecipient", [](ChatManager& m, std::uint32_t id) { m.GetOwnRecipient(id); }, false},
        {"HasRecipient", [](ChatManager& m, std::uint32_t id) { m.HasRecipient(id, Person(1, 0)); },
         false},
        {"RemoveRecipient",
         [](ChatManager& m, std::uint32_t id) { m.RemoveRecipient(id, Person(1, 0)); }, false},
        {"UpdateRecipient",
         [](ChatManager& m, std::uint32_t id) { m.UpdateRecipient(id, Person(1, 0)); }, false},
    };
    // Both calls that read the member list create an empty chat as a side effect, while reading
    // the own recipient does not. A caller that must not leave a chat behind has to ask HasChat
    // first. Every case gets a new manager, so no chat from an earlier case can hide the effect.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.operation);
        ChatManager manager;
        c.run(manager, 42);
        EXPECT_EQ(manager.HasChat(42), c.creates);
    }
}

TEST(ChatManager, AddChatDrawsAnIdForZeroAndKeepsTheOwnRecipientOnOverwrite)
{
    ChatManager manager;
    // An ID of 0 asks the manager to draw one. The result is the only way to learn it, and 0
    // itself does not become a chat.
    const std::uint32_t drawn = manager.AddChat({Person(1, 0)}, 0);
    EXPECT_NE(drawn, 0u);
    EXPECT_TRUE(manager.HasChat(drawn));
    EXPECT_FALSE(manager.HasChat(0));

    manager.SetOwnRecipient(drawn, Person(0, 5, L"own"));
    // Adding under an existing ID replaces the members outright instead of merging them. The own
    // recipient survives even though it is not among the new members.
    EXPECT_EQ(manager.AddChat({Person(2, 0), Person(3, 0)}, drawn), drawn);
    EXPECT_EQ(manager.GetRecipients(drawn), (ChatRecipientSet{Person(2, 0), Person(3, 0)}));
    EXPECT_EQ(manager.GetOwnRecipient(drawn).name, L"own");
}

TEST(ChatManager, FindsChatsByTheirPeople)
{
    ChatManager manager;
    // A result of 0 means that no chat was found.
    EXPECT_EQ(manager.FindChatByRecipients({}), 0u);
    manager.AddChat({Person(5, 0), Person(0, 700)}, 30);
    // Has the same people as chat 30 and is added later with a lower ID. The search must return
    // 20, so the lowest matching ID wins and not the first one added.
    manager.AddChat({Person(5, 0), Person(0, 700)}, 20);
    manager.AddChat({}, 60);
    manager.AddChat({}, 50);
    manager.AddChat({Person(8, 0), Person(0, 700)}, 0xFFFFFFF0u);

    EXPECT_EQ(manager.FindChatByRecipients({Person(0, 700), Person(5, 0, L"names differ")}), 20u);
    EXPECT_EQ(manager.FindChatByRecipients({}), 50u);
    // Two chats contain this person, but the sets must match as a whole; a part of the members is
    // not enough.
    EXPECT_EQ(manager.FindChatByRecipients({Person(5, 0)}), 0u);

    // A stored member of the account and no machine stands for any given
    // member in its place; a non-empty chat of another size never matches.
    EXPECT_EQ(manager.FindChat({Person(0, 700), Person(8, 31)}, 8), 0xFFFFFFF0u);
    EXPECT_EQ(manager.FindChat({Person(0, 700), Person(8, 31)}, 9), 0u);
    EXPECT_EQ(manager.FindChat({Person(0, 700), Person(8, 31), Person(9, 0)}, 8), 0u);
    EXPECT_EQ(manager.FindChat({}, 8), 50u);

    // A matching chat of id 0 is passed over.
    ChatManager withZero;
    withZero.ChangeChatId(12345, 0);  // makes the chat of id 0
    withZero.AddRecipient(0, Person(8, 0));
    withZero.AddRecipient(7, Person(8, 0));
    // Chats 0 and 7 both match, but 0 as a result would read as not found, so the search has to go
    // on to 7.
    EXPECT_EQ(withZero.FindChat({Person(8, 99)}, 8), 7u);
}

TEST(ChatManager, RecipientsOfThisMachineComeFromTheSettings)
{
    kltest::GuiSettingsFixture settings;
    settings.Set(L"Username", std::wstring(L"Desk 7"));
    settings.Set(L"ClientIdOfSession", 4242);

    // The machine number comes from the stored session setting, and the account and machine
    // recipient below takes the same 4242.
    EXPECT_EQ(GetOwnQuorlixId(), 4242u);
    const ChatRecipient machine = ChatManager::MakeMachineRecipient(99);
    EXPECT_EQ(machine, Person(0, 99));
    // Equality ignores names and the optional value, so these need checks of their own.
    EXPECT_EQ(machine.name, L"Desk 7");
    EXPECT_EQ(machine.optionalValue, 1u);
    const ChatRecipient account = ChatManager::MakeAccountMachineRecipient(17, L"Al", L"Bo");
    EXPECT_EQ(account, Person(17, 4242));
    EXPECT_EQ(account.secondName, L"Bo");
    EXPECT_EQ(ChatManager::MakeAccountRecipient(17, L"Al", L"Bo"), Person(17, 0));
}

TEST(ChatManager, SupportEditionsNameTheOwnRecipientAfterTheMeetingName)
{
    kltest::GuiSettingsFixture settings;
    settings.Set(L"Meeting_UserName", std::wstring(L"Helper"));
    struct Case
    {
        std::uint32_t edition;
        std::wstring ownName;
    };
    const Case cases[] = {
        {kltest::kUnattendedEdition, L"Helper"},
        {kltest::kSupportEdition, L"Helper"},
        {kltest::kFullClientEdition, L""},
    };
    // The meeting name is filled in only when the own recipient arrives without a name; "Named"
    // stays as it is in every edition. The full client leaves the empty name empty.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.edition);
        // The edition is a setting of the whole process, so the scope puts it back after each
        // case, even if a check fails.
        kltest::ChatEditionScope edition(c.edition);
        ChatManager manager;
        manager.SetOwnRecipient(3, Person(0, 1));
        manager.SetOwnRecipient(4, Person(0, 1, L"Named"));
        EXPECT_EQ(manager.GetOwnRecipient(3).name, c.ownName);
        EXPECT_EQ(manager.GetOwnRecipient(4).name, L"Named");
        // An unknown chat gives a default recipient, and asking must not create the chat.
        EXPECT_EQ(manager.GetOwnRecipient(5), ChatRecipient());
        EXPECT_FALSE(manager.HasChat(5));
    }
}

// The chat windows, the sender and the receiver reach the manager from
// different threads; every operation must keep the map whole meanwhile.
TEST(ChatManager, KeepsItsChatsWholeUnderCallsFromSeveralThreads)
{
    ChatManager manager;
    constexpr std::uint32_t kRounds = 2000;
    std::vector<std::thread> callers;
    for (std::uint32_t caller = 0; caller < 4; ++caller)
    {
        callers.emplace_back(
            [&manager, caller]
            {
                for (std::uint32_t round = 0; round < kRounds; ++round)
                {
                    // All four threads share the chats 1 to 16, so they collide there, while each
                    // moves its chats to a target of its own: caller 2 uses 102.
                    const std::uint32_t chat = 1 + round % 16;
                    manager.AddRecipient(chat, Person(caller + 1, round % 7));
                    // The result does not matter. The search walks the chats while other threads
                    // add, move and remove them.
                    manager.FindChat({Person(caller + 1, 0)}, caller + 1);
                    manager.ChangeChatId(chat, 100 + caller);
                    manager.GetRecipientList(100 + caller);
                    manager.UpdateRecipient(100 + caller, Person(caller + 1, round % 7, L"n"));
                    manager.RemoveChat(100 + caller);
                }
            });
    }
    for (std::thread& caller : callers)
    {
        caller.join();
    }
    for (std::uint32_t caller = 0; caller < 4; ++caller)
    {
        // Each round ends by removing the thread's own target, and no other thread writes to that
        // ID, so none of the four may remain.
        EXPECT_FALSE(manager.HasChat(100 + caller));
    }
}

TEST(ChatManager, OneInstanceForTheProcess)
{
    EXPECT_EQ(ChatManager::GetInstance(), ChatManager::GetInstance());
    // Two null pointers would also be equal, so the comparison above proves nothing without this
    // check.
    EXPECT_NE(ChatManager::GetInstance(), nullptr);
}

}  // namespace
}  // namespace ChatLogic
}  // namespace klguibackend
