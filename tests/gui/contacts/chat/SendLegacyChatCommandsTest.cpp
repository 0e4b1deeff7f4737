#include "gui/contacts/chat/SendLegacyChatCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/bytes/ValueSerialization.h"
#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"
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
using IdPairs = std::multiset<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::uint32_t kSendOwnMachine = 555;
constexpr std::uint32_t kSendOwnAccount = 1000;
constexpr std::uint32_t kSendChat = 77;

// Pairs (account ID, machine ID) of parameters 4 and 6 as the receiver
// pairs them; a list of another length than the other shows as (0, 0).
IdPairs AddressedPairs(const BCommand& command)
{
    const auto read = [&command](std::uint8_t number)
    {
        std::vector<std::uint32_t> ids;
        const klhelper::ByteArrayTuple bytes = command.GetParam(number);
        for (std::uint32_t offset = 0; offset + 4 <= bytes.length; offset += 4)
        {
            ids.push_back(klhelper::ReadLE32(bytes.Data() + offset));
        }
        return ids;
    };
    const std::vector<std::uint32_t> accounts = read(4);
    const std::vector<std::uint32_t> machines = read(6);
    IdPairs pairs;
    for (std::size_t index = 0; index < std::max(accounts.size(), machines.size()); ++index)
    {
        if (index < accounts.size() && index < machines.size())
        {
            pairs.insert({accounts[index], machines[index]});
        }
        else
        {
            pairs.insert({0, 0});
        }
    }
    return pairs;
}

std::vector<ChatManagerTypes::ChatRecipient> ListedRecipients(const BCommand& command)
{
    std::vector<ChatManagerTypes::ChatRecipient> listed;
    TryGetParamVector(command, LegacyChatCommand::kParamRecipients, &DeserializeChatRecipient,
                      listed);
    return listed;
}

// A chat window's sender over the real IPC link, its results on a queue the
// test runs, and one chat of the own account with two partners.
class ChatSendLink : public ::testing::Test
{
public:
    ChatSendLink()
    {
        settings.Set(L"ClientIdOfSession", static_cast<int>(kSendOwnMachine));
        settings.Set(L"MsgBoxDefaultTimeout", 45);
        access->getOwnAccountInfo = [](OwnAccountInfo& info)
        {
            info.accountId = kSendOwnAccount;
            info.secondNumber = 7;
            info.name = L"Ann";
            info.secondName = L"Ann at home";
            return true;
        };
        manager->AddChat({Person(kSendOwnAccount, kSendOwnMachine, L"Ann"), Person(2000, 0, L"Bob"),
                          Person(0, 901, L"Cy's desk")},
                         kSendChat);
        manager->SetOwnRecipient(kSendChat, Person(kSendOwnAccount, kSendOwnMachine, L"Ann"));
    }

    std::shared_ptr<StandardCallbackWrapper> Wrapper()
    {
        return StandardCallbackWrapper::Create(
            [this](StandardResultCode result) { results.push_back(result); }, dispatcher, trackee);
    }

    std::shared_ptr<SendLegacyChatCommands> Chat(std::shared_ptr<Detail::ISender> through = nullptr)
    {
        return SendLegacyChatCommands::Create(access, through ? through : sender, manager);
    }

    // The next chat command that reached the network side.
    BCommand NextSentChatCommand()
    {
        std::vector<BCommand> sent;
        EXPECT_TRUE(kltest::WaitUntil(
            [&]
            {
                sent = network.Sent(LegacyChatCommand::kCommandType, 3);
                return sent.size() > m_seen;
            }));
        return sent.size() > m_seen ? sent[m_seen++] : BCommand();
    }

    void AnswerAndDeliver(const BCommand& request)
    {
        network.Send(kltest::AnswerTo(request.GetParamUInt(255).second, 1));
        ASSERT_TRUE(kltest::WaitUntil([&] { return dispatcher->Pending() > 0; }));
        dispatcher->RunAll();
    }

    kltest::GuiSettingsFixture settings;
    kltest::LinkedInterface network;
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::ManualTimerSource> clock =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<Detail::Sender> sender =
        std::make_shared<Detail::Sender>(network.link, dispatcher, clock);
    std::shared_ptr<LegacyBuddyListAccessFuncs> access =
        std::make_shared<LegacyBuddyListAccessFuncs>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::shared_ptr<int> trackee = std::make_shared<int>(0);
    std::vector<StandardResultCode> results;

private:
    std::size_t m_seen = 0;
};

TEST_F(ChatSendLink, EveryOperationSendsWhatTheReceiverReadsAndIsAnsweredOnce)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    settings.Set(L"BuddyLoginState", true);
    const auto savedEndpoint = klshared::GetSettingsIpcEndpoint();
    klshared::SetSettingsIpcEndpoint(network.link);
    struct EndpointBack
    {
        std::shared_ptr<klshared::ISettingsIpcEndpoint> saved;
        ~EndpointBack() { klshared::SetSettingsIpcEndpoint(saved); }
    } endpointBack{savedEndpoint};
    const IdPairs partners{{2000, 0}, {0, 901}};
    const boost::posix_time::ptime lineTime(boost::gregorian::date(2024, 1, 31),
                                            boost::posix_time::time_duration(10, 15, 2, 250000));
    struct Case
    {
        const char* name;
        std::function<void(SendLegacyChatCommands&, const ISendLegacyChatCommandsGui::Wrapper&)>
            operation;
        std::uint32_t subType;
        std::uint32_t mode;
        IdPairs addressed;
        std::wstring secondName;  // parameter 17
        std::size_t listed;       // blobs in parameter 14
        std::wstring text;
    };
    const Case cases[] = {
        {"start a chat with one person",
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.StartChat(wrapper, Person(2000, 0, L"Bob"), L"hi Bob", kSendChat); },
         1,
         1,
         {{2000, 0}},
         L"Ann at home",
         0,
         L"hi Bob"},
        {"a line to the chat",
         [&lineTime](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.SendChatMessage(wrapper, kSendChat, L"a line", lineTime); },
         1, 1, partners, L"Ann at home", 0, L"a line"},
        {"an invitation is mode 2 whatever the sign-in",
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.InvitePartner(wrapper, Person(3000, 0, L"Dee"), kSendChat, L"join us"); },
         2,
         2,
         {{3000, 0}},
         L"Ann at home",
         3,
         L"join us"},
        {"join",
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.JoinChat(wrapper, kSendChat); },
         3, 1, partners, L"Ann at home", 0, L""},
        {"leave",
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.LeaveChat(wrapper, kSendChat); },
         4, 1, partners, L"Ann at home", 0, L""},
        {"the full list",
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.SendFullChatList(wrapper, kSendChat); },
         7, 1, partners, L"Ann at home", 3, L""},
    };
    const auto chat = Chat();
    BCommand invitation;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        results.clear();
        test.operation(*chat, Wrapper());
        const BCommand sent = NextSentChatCommand();
        EXPECT_EQ(sent.GetParamUChar(254).second, 3);
        EXPECT_EQ(sent.GetParamUInt(7).second, test.subType);
        EXPECT_EQ(sent.GetParamUInt(249).second, test.mode);
        EXPECT_EQ(sent.GetParamUInt(13).second, kSendChat);
        EXPECT_EQ(sent.GetParamUInt(1).second, kSendOwnAccount);
        EXPECT_EQ(sent.GetParamUInt(3).first, 4u);
        EXPECT_EQ(sent.GetParamUInt(3).second, 0u) << "an account speaks without machine";
        EXPECT_EQ(sent.GetParamString(12).second, L"Ann");
        EXPECT_EQ(sent.GetParamString(17).second, test.secondName);
        // The window's sender has no session values: parameter 6 stays the
        // machine IDs of the addressed people, and no session stamp is added.
        EXPECT_EQ(AddressedPairs(sent), test.addressed);
        EXPECT_FALSE(sent.HasParam(22));
        EXPECT_FALSE(sent.HasParam(93));
        EXPECT_EQ(ListedRecipients(sent).size(), test.listed);
        EXPECT_EQ(sent.GetParamString(8).second, test.text);
        if (test.subType == 2)
        {
            invitation = sent;
            EXPECT_EQ(sent.GetParamUInt(36).second, 45u);
        }
        if (test.subType == 1 && test.addressed == partners)
        {
            EXPECT_EQ(sent.GetParamString(10).second, L"20240131T101502.250000");
        }
        else if (test.subType <= 2)
        {
            EXPECT_EQ(sent.GetParamString(10).second.size(), 22u) << "the current time";
        }

        // The receiving side decodes it.
        LegacyChatCommandData decoded;
        ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(sent, decoded));
        EXPECT_EQ(decoded.GetSender(), Person(kSendOwnAccount, 0));

        EXPECT_TRUE(results.empty()) << "nothing before the answer";
        AnswerAndDeliver(sent);
        EXPECT_EQ(results, std::vector<StandardResultCode>{StandardResultSuccess});
        // A second answer to the same request reports nothing more.
        network.Send(kltest::AnswerTo(sent.GetParamUInt(255).second, 1));
        network.Settle();
        EXPECT_EQ(dispatcher->RunAll(), 0);
    }
    // The list of an invitation is the chat's people, as blobs.
    const std::vector<ChatManagerTypes::ChatRecipient> listed = ListedRecipients(invitation);
    const std::list<ChatManagerTypes::ChatRecipient> inChat = manager->GetRecipientList(kSendChat);
    EXPECT_EQ(std::vector<ChatManagerTypes::ChatRecipient>(inChat.begin(), inChat.end()), listed);

    // Starting a chat and sending a line each tell the service once that
    // this user chats.
    std::size_t chatUsedReports = 0;
    for (const BCommand& info : network.Sent(23, 1))
    {
        chatUsedReports += info.GetParamUInt(1).second == 24 && info.GetParamUINT64(2).second == 1;
    }
    EXPECT_EQ(chatUsedReports, 2u);

    // Signed out of the contact list, the other sub-types travel as mode 3.
    settings.Set(L"BuddyLoginState", false);
    chat->JoinChat(Wrapper(), kSendChat);
    EXPECT_EQ(NextSentChatCommand().GetParamUInt(249).second, 3u);
}

TEST_F(ChatSendLink, EveryFailureReportsOneOnceAfterItsLine)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    const auto noAccess = std::make_shared<LegacyBuddyListAccessFuncs>();
    auto signedInSender = std::make_shared<Detail::Sender>(network.link, dispatcher, clock);
    signedInSender->SetSessionData(kSendOwnAccount, 99, klhelper::ByteArrayTuple(),
                                   klencrypt::StoredDataKeyHandle());
    auto linkless = std::make_shared<Detail::Sender>(
        std::weak_ptr<klinterprocessbase::InterProcessBase>(), dispatcher, clock);
    struct Case
    {
        const char* name;
        std::function<void(ChatSendLink&, const ISendLegacyChatCommandsGui::Wrapper&)> act;
        std::string line;  // empty: no line of its own
    };
    const Case cases[] = {
        {"the server refuses",
         [](ChatSendLink& self, const auto& wrapper)
         {
             self.Chat()->JoinChat(wrapper, kSendChat);
             const BCommand sent = self.NextSentChatCommand();
             self.network.Send(kltest::FailureTo(sent.GetParamUInt(255).second, 1, 5, L""));
             ASSERT_TRUE(kltest::WaitUntil([&] { return self.dispatcher->Pending() > 0; }));
         },
         "SendLegacyChatCommands::SendLegacyChatCommand: Legacy chat message could not be "
         "delivered"},
        {"no answer within the time-out",
         [](ChatSendLink& self, const auto& wrapper)
         {
             self.Chat()->JoinChat(wrapper, kSendChat);
             self.NextSentChatCommand();
             self.clock->Advance(Detail::CommandResponseHandler::kRequestTimeout);
         },
         "SendLegacyChatCommands::SendLegacyChatCommand: Timeout while sending legacy chat "
         "message"},
        {"the link is gone",
         [&linkless](ChatSendLink& self, const auto& wrapper)
         { self.Chat(linkless)->JoinChat(wrapper, kSendChat); },
         "SendLegacyChatCommands::SendLegacyChatCommand: Legacy chat message could not be "
         "delivered"},
        {"a sender with session values would overwrite the machine IDs",
         [&signedInSender](ChatSendLink& self, const auto& wrapper)
         { self.Chat(signedInSender)->JoinChat(wrapper, kSendChat); },
         "SendLegacyChatCommands::SendLegacyChatCommand: the sender carries account session "
         "values"},
        {"no sender",
         [](ChatSendLink& self, const auto& wrapper)
         { SendLegacyChatCommands::Create(self.access, nullptr)->JoinChat(wrapper, kSendChat); },
         "SendLegacyChatCommands::SendLegacyChatCommand: m_sender is null"},
        {"leaving a chat nobody knows",
         [](ChatSendLink& self, const auto& wrapper) { self.Chat()->LeaveChat(wrapper, 4242); },
         ""},
        {"the full client without its account starts no chat",
         [&noAccess](ChatSendLink& self, const auto& wrapper)
         {
             SendLegacyChatCommands::Create(noAccess, self.sender, self.manager)
                 ->StartChat(wrapper, Person(2000, 0), L"hi", kSendChat);
         },
         ""},
        {"the full client without its account invites nobody",
         [&noAccess](ChatSendLink& self, const auto& wrapper)
         {
             SendLegacyChatCommands::Create(noAccess, self.sender, self.manager)
                 ->InvitePartner(wrapper, Person(2000, 0), kSendChat, L"come");
         },
         ""},
        {"an upgrade notice needs the own name",
         [&noAccess](ChatSendLink& self, const auto& wrapper)
         {
             SendLegacyChatCommands::Create(noAccess, self.sender, self.manager)
                 ->SendUpgradeNotification(wrapper, Person(2000, 0));
         },
         ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        results.clear();
        kltest::LogFileCapture log(klhelper::LogLevelError);
        test.act(*this, Wrapper());
        dispatcher->RunAll();
        EXPECT_EQ(results, std::vector<StandardResultCode>{StandardResultFailure});
        if (!test.line.empty())
        {
            EXPECT_EQ(log.CountContaining(test.line), 1u) << log.Text();
        }
        EXPECT_EQ(sender->GetResponseHandler()->PendingRequestCount(), 0u);
        EXPECT_EQ(signedInSender->GetResponseHandler()->PendingRequestCount(), 0u);
    }

    // Without a wrapper nothing is sent and nobody is told.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    Chat()->LeaveChat(nullptr, kSendChat);
    EXPECT_TRUE(log.Contains("SendLegacyChatCommands::LeaveChat: cbWrapper is null"));
    EXPECT_EQ(sender->GetResponseHandler()->PendingRequestCount(), 0u);
}

TEST_F(ChatSendLink, EditionsAndChatsDecideWhoSpeaksAndWhoIsAddressed)
{
    const auto noAccess = std::weak_ptr<LegacyBuddyListAccessFuncs>();
    auto helpdesk = Person(0, kSendOwnMachine, L"Helper");
    helpdesk.secondName = L"Helpdesk";
    manager->AddChat({helpdesk, Person(0, 901)}, 88);
    manager->SetOwnRecipient(88, helpdesk);
    manager->AddChat({Person(kSendOwnAccount, kSendOwnMachine)}, 89);
    manager->SetOwnRecipient(89, Person(kSendOwnAccount, kSendOwnMachine));
    struct Case
    {
        const char* name;
        std::uint32_t edition;
        std::function<void(SendLegacyChatCommands&, const ISendLegacyChatCommandsGui::Wrapper&)>
            operation;
        std::uint32_t senderAccount;
        std::uint32_t senderMachine;
        std::optional<std::wstring> secondName;  // parameter 17
        IdPairs addressed;
    };
    const Case cases[] = {
        {"support: a known chat speaks as its own recipient",
         kltest::kSupportEdition,
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.StartChat(wrapper, Person(0, 901), L"hello", 88); },
         0,
         kSendOwnMachine,
         L"Helpdesk",
         {{0, 901}}},
        {"support: chat 0 speaks as this machine",
         kltest::kSupportEdition,
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.StartChat(wrapper, Person(0, 901), L"hello", 0); },
         0,
         kSendOwnMachine,
         L"",
         {{0, 901}}},
        {"support: an invitation never names the sender",
         kltest::kSupportEdition,
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         { chat.InvitePartner(wrapper, Person(0, 902), 88, L"come"); },
         0,
         kSendOwnMachine,
         L"",
         {{0, 902}}},
        // Machine-only people share the account ID 0: the partner must not
        // be taken for this machine.
        {"unattended: a machine chat addresses the partner",
         kltest::kUnattendedEdition,
         [](SendLegacyChatCommands& chat, const auto& wrapper) { chat.JoinChat(wrapper, 88); },
         0,
         kSendOwnMachine,
         std::nullopt,
         {{0, 901}}},
        {"a chat of only the own account addresses nobody",
         kltest::kFullClientEdition,
         [](SendLegacyChatCommands& chat, const auto& wrapper)
         {
             chat.SendChatMessage(wrapper, 89, L"anyone?",
                                  boost::posix_time::second_clock::universal_time());
         },
         kSendOwnAccount,
         0,
         L"Ann at home",
         {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        kltest::ChatEditionScope edition(test.edition);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        const auto chat = test.edition == kltest::kFullClientEdition
                              ? Chat()
                              : SendLegacyChatCommands::Create(noAccess, sender, manager);
        test.operation(*chat, Wrapper());
        const BCommand sent = NextSentChatCommand();
        EXPECT_EQ(sent.GetParamUInt(1).second, test.senderAccount);
        EXPECT_EQ(sent.GetParamUInt(3).second, test.senderMachine);
        EXPECT_EQ(sent.HasParam(17), test.secondName.has_value());
        EXPECT_EQ(sent.GetParamString(17).second, test.secondName.value_or(L""));
        EXPECT_EQ(AddressedPairs(sent), test.addressed);
        EXPECT_EQ(log.Contains("Unknwon ChatID"), test.addressed.empty());
    }
}

TEST_F(ChatSendLink, AnUpgradeNoticeNamesTheOwnAccountAndEndsWithTheMarker)
{
    kltest::ChatEditionScope edition(kltest::kFullClientEdition);
    Chat()->SendUpgradeNotification(Wrapper(), Person(2000, 0, L"Bob"));
    const BCommand sent = NextSentChatCommand();
    LegacyChatCommandData decoded;
    ASSERT_TRUE(LegacyChatCommandData::TryDeserializeLegacyChatCommand(sent, decoded));
    EXPECT_TRUE(LegacyChatCommandData::IsKLLegacyUpgradeNotification(decoded));
    EXPECT_EQ(decoded.GetText().rfind(L"Ann uses a newer chat.", 0), 0u) << "the own name first";
    EXPECT_NE(decoded.GetChatId(), 0u) << "a chat of its own";
    EXPECT_EQ(AddressedPairs(sent), (IdPairs{{2000, 0}}));
    AnswerAndDeliver(sent);
    EXPECT_EQ(results, std::vector<StandardResultCode>{StandardResultSuccess});
}

}  // namespace
}  // namespace ChatLogic
}  // namespace klguibackend
