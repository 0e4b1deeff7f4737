#include "gui/contacts/chat/ReceiveLegacyChatCommands.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/bytes/ValueSerialization.h"
#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/IpcLegacyChatCommandHandler.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

using klhelper::BCommand;
using kltest::Person;
using namespace ChatManagerTypes;

constexpr std::uint32_t kReceiverMachine = 555;
constexpr std::uint32_t kBob = 2000;  // the receiving account
constexpr std::uint32_t kAnn = 1000;
constexpr std::uint32_t kCy = 4000;
constexpr std::uint32_t kDee = 5000;

void AddIds(BCommand& command, std::uint8_t number, const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint8_t> bytes(ids.size() * 4);
    for (std::size_t index = 0; index < ids.size(); ++index)
    {
        klhelper::WriteLE32(bytes.data() + index * 4, ids[index]);
    }
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// A chat command as a partner's side writes it: from an account (or a
// machine when the account is 0) to the people given as (account, machine).
BCommand Incoming(std::uint32_t subType, std::uint32_t chatId, std::uint32_t fromAccount,
                  std::uint32_t fromMachine,
                  const std::vector<std::pair<std::uint32_t, std::uint32_t>>& to,
                  const std::wstring& text = L"", const std::list<ChatRecipient>& listed = {})
{
    BCommand command = LegacyChatCommand::MakeCommand();
    command.AddParamUInt(7, subType);
    command.AddParamUInt(13, chatId);
    command.AddParamUInt(1, fromAccount);
    command.AddParamUInt(3, fromMachine);
    std::vector<std::uint32_t> accounts;
    std::vector<std::uint32_t> machines;
    for (const auto& [account, machine] : to)
    {
        accounts.push_back(account);
        machines.push_back(machine);
    }
    AddIds(command, 4, accounts);
    AddIds(command, 6, machines);
    if (!text.empty())
    {
        command.AddParam(8, text);
        command.AddParam(10, std::wstring(L"20240131T101502"));
    }
    AddParamVector(command, 14, listed, &SerializeChatRecipient);
    return command;
}

// The events as one line each, in the order they were raised.
std::string Describe(const ChatEventType& type, const void* payload)
{
    const auto who = [](const ChatRecipient& person)
    { return std::to_string(person.accountId) + "/" + std::to_string(person.quorlixId); };
    switch (type)
    {
        case ChatEventType::NewGroupChat:
        {
            const auto& chat = *static_cast<const sNewChatParam*>(payload);
            std::string text = "new chat " + std::to_string(chat.chatId) + " as " + who(chat.own);
            for (const ChatRecipient& member : chat.recipients)
            {
                text += " " + who(member);
            }
            return text;
        }
        case ChatEventType::MessageReceived:
        {
            const auto& message = *static_cast<const sChatMessageParam*>(payload);
            return "message " + std::to_string(message.chatId) + " from " + who(message.sender) +
                   ": " + std::string(message.text.begin(), message.text.end());
        }
        case ChatEventType::PartnerJoined:
        {
            const auto& joined = *static_cast<const sJoinChatParam*>(payload);
            return "joined " + std::to_string(joined.chatId) + " " + who(joined.participant) +
                   (joined.announced ? " by join" : " by list");
        }
        case ChatEventType::PartnerLeft:
        {
            const auto& left = *static_cast<const sLeaveChatParam*>(payload);
            return "left " + std::to_string(left.chatId) + " " + who(left.sender);
        }
        case ChatEventType::InvitationReceived:
        {
            const auto& invitation = *static_cast<const sInviteParam*>(payload);
            return "invited to " + std::to_string(invitation.chatId) + " by " +
                   who(invitation.sender) + " with " +
                   std::to_string(invitation.listedRecipients.size()) + " listed, time-out " +
                   std::to_string(invitation.inviteTimeout);
        }
        case ChatEventType::ChatIdChanged:
        {
            const auto& change = *static_cast<const sChatIDChangeParam*>(payload);
            return "chat " + std::to_string(change.oldChatId) + " is now " +
                   std::to_string(change.newChatId);
        }
    }
    return "unknown event";
}

std::set<std::string> Members(ChatManager& manager, std::uint32_t chatId)
{
    std::set<std::string> members;
    for (const ChatRecipient& member : manager.GetRecipients(chatId))
    {
        members.insert(std::to_string(member.accountId) + "/" + std::to_string(member.quorlixId));
    }
    return members;
}

// Bob's side: the receiver and its IPC handler on the real link, posting
// to a queue the test runs as the main thread would.
class ChatReceiveLink : public ::testing::Test
{
public:
    ChatReceiveLink()
    {
        settings.Set(L"ClientIdOfSession", static_cast<int>(kReceiverMachine));
        access->getOwnAccountInfo = [](OwnAccountInfo& info)
        {
            info.accountId = kBob;
            info.name = L"Bob";
            return true;
        };
        receiver = ReceiveLegacyChatCommands::Create(
            access,
            [this](const ChatEventType& type, const void* payload)
            { events.push_back(Describe(type, payload)); },
            manager);
        handler = IpcLegacyChatCommandHandler::Create(receiver, network.link, dispatcher);
    }

    // Delivers the command over the link and runs what it posted.
    std::vector<std::string> Deliver(const BCommand& command)
    {
        events.clear();
        network.Send(command);
        network.Settle();
        dispatcher->RunAll();
        return events;
    }

    kltest::GuiSettingsFixture settings;
    kltest::LinkedInterface network;
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<LegacyBuddyListAccessFuncs> access =
        std::make_shared<LegacyBuddyListAccessFuncs>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::shared_ptr<ReceiveLegacyChatCommands> receiver;
    std::shared_ptr<IpcLegacyChatCommandHandler> handler;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(ChatReceiveLink, WhatAnnsChatWindowSendsReachesBobOnce)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    // Ann's window on her own side: her account, her sender, her chats.
    auto annAccess = std::make_shared<LegacyBuddyListAccessFuncs>();
    annAccess->getOwnAccountInfo = [](OwnAccountInfo& info)
    {
        info.accountId = kAnn;
        info.name = L"Ann";
        return true;
    };
    kltest::LinkedInterface annNetwork;
    auto annDispatcher = std::make_shared<kltest::QueueDispatcher>();
    auto annSender = std::make_shared<Detail::Sender>(
        annNetwork.link, annDispatcher, std::make_shared<kltest::ManualTimerSource>());
    auto annChats = std::make_shared<ChatManager>();
    const auto ann = SendLegacyChatCommands::Create(annAccess, annSender, annChats);
    auto trackee = std::make_shared<int>(0);
    const auto wrapper =
        StandardCallbackWrapper::Create([](StandardResultCode) {}, annDispatcher, trackee);
    ann->StartChat(wrapper, Person(kBob, 0, L"Bob"), L"hi Bob", 77);

    // The server relays the command as it came.
    const BCommand relayed = annNetwork.WaitForSent(LegacyChatCommand::kCommandType, 3);
    EXPECT_EQ(Deliver(relayed),
              (Events{"new chat 77 as 2000/555 1000/0 2000/0", "message 77 from 1000/0: hi Bob"}));
    EXPECT_EQ(Members(*manager, 77), (std::set<std::string>{"1000/0", "2000/0"}));
    EXPECT_EQ(manager->GetOwnRecipient(77), Person(kBob, kReceiverMachine));

    // Ann's next line in the same chat: no new chat, one message.
    annChats->AddChat({Person(kAnn, 0), Person(kBob, 0)}, 77);
    annChats->SetOwnRecipient(77, Person(kAnn, 0));
    ann->SendChatMessage(wrapper, 77, L"second line",
                         boost::posix_time::second_clock::universal_time());
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return annNetwork.Sent(LegacyChatCommand::kCommandType, 3).size() == 2; }));
    EXPECT_EQ(Deliver(annNetwork.Sent(LegacyChatCommand::kCommandType, 3)[1]),
              (Events{"message 77 from 1000/0: second line"}));
}

TEST_F(ChatReceiveLink, ChatsFollowInvitationsJoinsListsAndLeaves)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    settings.Set(L"MsgBoxDefaultTimeout", 30);
    const std::pair<std::uint32_t, std::uint32_t> bob{kBob, 0};
    const std::pair<std::uint32_t, std::uint32_t> ann{kAnn, 0};
    const std::pair<std::uint32_t, std::uint32_t> cy{kCy, 0};
    struct Step
    {
        const char* name;
        BCommand command;
        Events events;
        std::uint32_t chatId;
        std::set<std::string> members;
    };
    // An invitation names the invited account with this machine.
    const Step steps[] = {
        {"Ann invites Bob to her chat with Cy",
         Incoming(2, 77, kAnn, 0, {bob}, L"come in", {Person(kAnn, 0), Person(kCy, 0)}),
         {"new chat 77 as 2000/555 1000/0 2000/555",
          "invited to 77 by 1000/0 with 2 listed, time-out 30"},
         77,
         {"1000/0", "2000/555"}},
        {"Cy joins",
         Incoming(3, 77, kCy, 0, {ann, bob}),
         {"joined 77 4000/0 by join"},
         77,
         {"1000/0", "2000/555", "4000/0"}},
        {"Ann's full list adds only whom Bob did not know, never Bob himself",
         Incoming(4, 77, kAnn, 0, {bob, cy}, L"",
                  {Person(kAnn, 0), Person(kBob, 0), Person(kCy, 0), Person(kDee, 0)}),
         {"joined 77 5000/0 by list"},
         77,
         {"1000/0", "2000/555", "4000/0", "5000/0"}},
        {"Dee leaves a group chat",
         Incoming(7, 77, kDee, 0, {ann, bob, cy}),
         {"left 77 5000/0"},
         77,
         {"1000/0", "2000/555", "4000/0"}},
        {"a line in the group chat",
         Incoming(1, 77, kCy, 0, {ann, bob}, L"hello"),
         {"message 77 from 4000/0: hello"},
         77,
         {"1000/0", "2000/555", "4000/0"}},
        {"a line from Cy alone opens a chat of two",
         Incoming(1, 50, kCy, 0, {bob}, L"psst"),
         {"new chat 50 as 2000/555 2000/0 4000/0", "message 50 from 4000/0: psst"},
         50,
         {"2000/0", "4000/0"}},
        {"the same people under a new chat id rename that chat",
         Incoming(1, 51, kCy, 0, {bob}, L"renamed"),
         {"chat 50 is now 51", "message 51 from 4000/0: renamed"},
         51,
         {"2000/0", "4000/0"}},
        {"a leave for an unknown chat makes that chat first",
         Incoming(7, 90, kDee, 0, {bob}),
         {"new chat 90 as 2000/555 2000/0 5000/0", "left 90 5000/0"},
         90,
         {"2000/0", "5000/0"}},
        {"a leave in a chat of two keeps the sender",
         Incoming(7, 90, kDee, 0, {bob}),
         {"left 90 5000/0"},
         90,
         {"2000/0", "5000/0"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(Deliver(step.command), step.events);
        EXPECT_EQ(Members(*manager, step.chatId), step.members);
    }
    EXPECT_FALSE(manager->HasChat(50)) << "renamed";
    EXPECT_EQ(manager->GetOwnRecipient(51), Person(kBob, kReceiverMachine));
}

TEST_F(ChatReceiveLink, ChatIdZeroMakesAChatEachTimeAndReportsZero)
{
    const std::pair<std::uint32_t, std::uint32_t> bob{kBob, 0};
    struct Case
    {
        std::uint32_t edition;
        Events events;
    };
    const Case cases[] = {
        {kltest::kFullClientEdition,
         {"new chat 0 as 2000/555 1000/0 2000/0", "message 0 from 1000/0: anyone"}},
        {kltest::kUnattendedEdition,
         {"new chat 0 as 2000/555 1000/0 2000/0", "message 0 from 1000/0: anyone"}},
        {kltest::kSupportEdition, {"message 0 from 1000/0: anyone"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.edition);
        kltest::ChatEditionScope edition(test.edition);
        const BCommand command = Incoming(1, 0, kAnn, 0, {bob}, L"anyone");
        const std::uint32_t first =
            manager->FindChatByRecipients({Person(kAnn, 0), Person(kBob, 0)});
        EXPECT_EQ(Deliver(command), test.events);
        const std::uint32_t made =
            manager->FindChatByRecipients({Person(kAnn, 0), Person(kBob, 0)});
        EXPECT_NE(made, 0u);
        EXPECT_NE(made, first) << "a new chat each time";
        manager->RemoveChat(made);
    }
}

TEST_F(ChatReceiveLink, CommandsToThisMachineFollowTheSetting)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    const BCommand toThisMachine = Incoming(1, 60, 0, 901, {{0, kReceiverMachine}}, L"desk");
    settings.Set(L"ChatToThisMachine", false);
    EXPECT_EQ(Deliver(toThisMachine), Events{});
    EXPECT_FALSE(manager->HasChat(60));
    settings.Set(L"ChatToThisMachine", true);
    EXPECT_EQ(Deliver(toThisMachine),
              (Events{"new chat 60 as 0/555 0/555 0/901", "message 60 from 0/901: desk"}));
}

TEST_F(ChatReceiveLink, HostileAndForeignCommandsAreDropped)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    const std::pair<std::uint32_t, std::uint32_t> bob{kBob, 0};
    BCommand lengthBeyond = Incoming(2, 70, kAnn, 0, {bob}, L"x");
    const std::uint8_t beyond[] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3};
    lengthBeyond.AddParam(14, beyond, sizeof(beyond));
    BCommand trailing = Incoming(7, 70, kAnn, 0, {bob});
    const std::uint8_t three[] = {0, 0, 0};
    trailing.AddParam(14, three, sizeof(three));
    BCommand noIds = Incoming(1, 70, kAnn, 0, {bob}, L"x");
    noIds.SetEmptyParam(4);
    BCommand unevenIds = Incoming(1, 70, kAnn, 0, {bob, {kCy, 0}}, L"x");
    AddIds(unevenIds, 6, {0});
    BCommand upgrade = Incoming(
        1, 70, kAnn, 0, {bob},
        L"Ann uses a newer chat." + LegacyChatCommandData::LegacyUpgradeNotificationMarker);
    struct Case
    {
        const char* name;
        BCommand command;
        bool critical;  // dropped with a level-400 line
    };
    const Case cases[] = {
        {"a recipient vector whose length runs past its bytes", lengthBeyond, true},
        {"a recipient vector with three trailing bytes", trailing, true},
        {"no account IDs", noIds, false},
        {"ID lists of different lengths", unevenIds, true},
        {"an upgrade notification", upgrade, false},
        {"sub-type 5", Incoming(5, 70, kAnn, 0, {bob}, L"x"), false},
        {"sub-type 6", Incoming(6, 70, kAnn, 0, {bob}, L"x"), false},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::LogFileCapture log(klhelper::LogLevelCritical);
        EXPECT_EQ(Deliver(test.command), Events{});
        EXPECT_FALSE(manager->HasChat(70));
        EXPECT_EQ(log.Lines().size(), test.critical ? 1u : 0u) << log.Text();
    }
    // The malformed vector is named as such.
    kltest::LogFileCapture log(klhelper::LogLevelCritical);
    Deliver(lengthBeyond);
    EXPECT_TRUE(
        log.Contains("ReceiveLegacyChatCommands::ProcessCommand: malformed command dropped"))
        << log.Text();

    // The handler itself takes only the chat sub-types, and posts nothing else.
    BCommand missing = Incoming(1, 70, kAnn, 0, {bob}, L"x");
    missing.SetEmptyParam(7);
    for (const std::uint32_t subType : {0u, 5u, 6u, 8u})
    {
        SCOPED_TRACE(subType);
        EXPECT_FALSE(handler->HandleCommand(
            std::make_shared<BCommand>(Incoming(subType, 70, kAnn, 0, {bob}, L"x"))));
    }
    EXPECT_FALSE(handler->HandleCommand(std::make_shared<BCommand>(missing)));
    EXPECT_FALSE(handler->HandleCommand(nullptr));
    EXPECT_EQ(dispatcher->Pending(), 0u);
}

TEST_F(ChatReceiveLink, NothingReachesAGoneReceiverOrThroughAGoneDispatcher)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    const BCommand line = Incoming(1, 80, kAnn, 0, {{kBob, 0}}, L"late");
    // Taken while the receiver lives, processed after it went: dropped.
    network.Send(line);
    network.Settle();
    receiver.reset();
    dispatcher->RunAll();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(manager->HasChat(80));

    std::weak_ptr<klclientbase::IDispatcher> gone;
    {
        auto lost = std::make_shared<kltest::QueueDispatcher>();
        gone = lost;
    }
    const auto orphan = IpcLegacyChatCommandHandler::Create(
        std::weak_ptr<ReceiveLegacyChatCommands>(), network.link, gone);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_FALSE(orphan->HandleCommand(std::make_shared<BCommand>(line)));
    EXPECT_TRUE(log.Contains("IpcLegacyChatCommandHandler::HandleIpcCommand:: dispatcher is null"));
    EXPECT_EQ(IpcLegacyChatCommandHandler::Create(std::weak_ptr<ReceiveLegacyChatCommands>(),
                                                  nullptr, dispatcher),
              nullptr);
}

}  // namespace
}  // namespace ChatLogic
}  // namespace klguibackend
