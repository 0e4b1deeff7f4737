#include "gui/contacts/CBuddyChatProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "gui/contacts/account/Sender.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/windows/ChatWindowController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/gui/FakeAccount.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;
using namespace klguibackend::ChatLogic;
using namespace klguibackend::ChatLogic::ChatManagerTypes;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kMachine = 555;
constexpr std::uint32_t kAnn = 3000001;
constexpr std::uint32_t kBen = 3000002;

// The chat lines a window prints, "<name>: <text>", in order.
Lines ChatLines(const std::shared_ptr<ChatWindowController>& window)
{
    std::vector<std::pair<std::string, std::string>> printed;
    window->GetWindow()->GetContentView()->AppendPrintedLines(printed);
    Lines lines;
    for (const auto& [label, value] : printed)
    {
        if (label != ChatWindowController::kMessage)
        {
            lines.push_back(label + ": " + value);
        }
    }
    return lines;
}

// A line of standard input; its refusal, empty when it acted.
std::string Line(const std::string& line)
{
    const auto answer = klplatform::HandleWindowCommandLine(line);
    return answer.acted ? "" : answer.refusal;
}

void Say(const std::shared_ptr<ChatWindowController>& window, const std::string& text)
{
    const std::string title = window->GetWindow()->GetTitle();
    EXPECT_EQ(Line("set " + title + " Message " + text), "");
    EXPECT_EQ(Line("press " + title + " Send"), "");
}

// One user's side: a signed-in account, a chat processor with its own chat
// book, the chats sent over a real request sender on the side's link, and
// received from it; the side's dispatcher is run as its main thread.
struct Side
{
    Side(std::uint32_t accountId, std::wstring name)
    {
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(accountId),
                               std::move(name));
        ChatProcessorServices services;
        services.account = [account = account] { return account; };
        services.makeSending = [this](std::weak_ptr<LegacyBuddyListAccessFuncs> access)
            -> std::shared_ptr<ISendLegacyChatCommandsGui>
        {
            auto sender = std::make_shared<klguibackend::Detail::Sender>(
                network.link, dispatcher, std::make_shared<kltest::ManualTimerSource>());
            return SendLegacyChatCommands::Create(std::move(access), std::move(sender), manager);
        };
        services.manager = manager;
        services.dispatcher = dispatcher;
        processor->SetServices(std::move(services));
        processor->RegisterForLegacyCommandHandler(network.link, dispatcher);
    }
    ~Side() { processor->CloseAll(false); }

    // The chat commands this side sent so far.
    std::vector<klhelper::BCommand> Sent() const
    {
        return network.Sent(LegacyChatCommand::kCommandType, 3);
    }
    // The service relays a command to this side.
    void Receive(const klhelper::BCommand& command)
    {
        network.Send(command);
        network.Settle();
        dispatcher->RunAll();
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    kltest::LinkedInterface network;
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::shared_ptr<CBuddyChatProcessor> processor = std::make_shared<CBuddyChatProcessor>();
};

class ChatWindowsTest : public ::testing::Test
{
protected:
    ChatWindowsTest() { settings.Set(L"ClientIdOfSession", static_cast<int>(kMachine)); }

    kltest::GuiSettingsFixture settings;
    kltest::ChatEditionScope edition{kltest::kFullClientEdition};
};

TEST_F(ChatWindowsTest, ALineTravelsBetweenTwoSignedInUsersAndIsShownOnceOnEachSide)
{
    Side ann(kAnn, L"anna@loopback.test");
    Side ben(kBen, L"ben@loopback.test");

    const auto annWindow = ann.processor->OpenChatWith(kBen);
    ASSERT_TRUE(annWindow);
    EXPECT_EQ(annWindow->GetWindow()->GetTitle(), "Chat with 3000002");
    EXPECT_TRUE(annWindow->IsVisible());
    // Opening it again shows the same chat.
    EXPECT_EQ(ann.processor->OpenChatWith(kBen), annWindow);

    Say(annWindow, "hello Ben");
    EXPECT_EQ(ChatLines(annWindow), (Lines{"anna@loopback.test: hello Ben"}));
    ASSERT_TRUE(kltest::WaitUntil([&] { return ann.Sent().size() == 1; }));

    // Ben's side opens the chat's window for its first line, under the
    // chat's id, and names the speaker.
    ben.Receive(ann.Sent()[0]);
    const auto benWindow = ben.processor->FindChatWindow(annWindow->GetChatId());
    ASSERT_TRUE(benWindow);
    EXPECT_EQ(benWindow->GetWindow()->GetTitle(), "Chat with anna@loopback.test");
    EXPECT_TRUE(benWindow->IsVisible());
    EXPECT_EQ(ChatLines(benWindow), (Lines{"anna@loopback.test: hello Ben"}));

    // Ben answers in that window: it reaches Ann's window, not a new one.
    Say(benWindow, "hi Anna");
    ASSERT_TRUE(kltest::WaitUntil([&] { return ben.Sent().size() == 1; }));
    ann.Receive(ben.Sent()[0]);
    EXPECT_EQ(ann.processor->FindChatWindow(annWindow->GetChatId()), annWindow);
    EXPECT_EQ(ChatLines(annWindow),
              (Lines{"anna@loopback.test: hello Ben", "ben@loopback.test: hi Anna"}));

    // Ann's second line is a line of the chat, shown once more at Ben's.
    Say(annWindow, "how are you?");
    ASSERT_TRUE(kltest::WaitUntil([&] { return ann.Sent().size() == 2; }));
    ben.Receive(ann.Sent()[1]);
    EXPECT_EQ(ChatLines(benWindow),
              (Lines{"anna@loopback.test: hello Ben", "ben@loopback.test: hi Anna",
                     "anna@loopback.test: how are you?"}));
}

// A chat window's sending as the test scripts it: what was asked, and the
// result each operation reports.
class ScriptedSending : public ISendLegacyChatCommandsGui
{
public:
    void StartChat(const Wrapper& wrapper, const ChatRecipient& recipient, const std::wstring& text,
                   std::uint32_t chatId) override
    {
        calls.push_back("start " + std::to_string(recipient.accountId) + " " +
                        std::to_string(chatId) + " " + std::string(text.begin(), text.end()));
        wrapper->Call(result);
    }
    void SendUpgradeNotification(const Wrapper&, const ChatRecipient&) override {}
    void SendChatMessage(const Wrapper& wrapper, std::uint32_t chatId, const std::wstring& text,
                         const boost::posix_time::ptime&) override
    {
        calls.push_back("message " + std::to_string(chatId) + " " +
                        std::string(text.begin(), text.end()));
        wrapper->Call(result);
    }
    void InvitePartner(const Wrapper&, const ChatRecipient&, std::uint32_t,
                       const std::wstring&) override
    {
    }
    void JoinChat(const Wrapper&, std::uint32_t) override {}
    void LeaveChat(const Wrapper&, std::uint32_t) override {}
    void SendFullChatList(const Wrapper&, std::uint32_t) override {}

    std::vector<std::string> calls;
    klguibackend::StandardResultCode result = klguibackend::StandardResultSuccess;
};

class ScriptedChatsTest : public ChatWindowsTest
{
protected:
    ScriptedChatsTest()
    {
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAnn),
                               L"anna@loopback.test");
        ChatProcessorServices services;
        services.account = [this] { return account; };
        services.makeSending = [this](std::weak_ptr<LegacyBuddyListAccessFuncs>)
        {
            sendings.push_back(std::make_shared<ScriptedSending>());
            return sendings.back();
        };
        services.manager = manager;
        services.dispatcher = dispatcher;
        processor->SetServices(std::move(services));
    }
    ~ScriptedChatsTest() override { processor->CloseAll(false); }

    void Raise(ChatEventType type, const void* payload)
    {
        CBuddyChatProcessor::ChatCommandReceived(processor, type, payload);
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::vector<std::shared_ptr<ScriptedSending>> sendings;
    std::shared_ptr<CBuddyChatProcessor> processor = std::make_shared<CBuddyChatProcessor>();
};

TEST_F(ScriptedChatsTest, TheFirstLineStartsTheChatAndAnUndeliveredLineSaysSo)
{
    const auto window = processor->OpenChatWith(kBen);
    ASSERT_TRUE(window);
    ASSERT_EQ(sendings.size(), 1U);
    const std::string chat = std::to_string(window->GetChatId());
    // The chat is in the book with both people, the own one as such.
    EXPECT_EQ(manager->GetRecipients(window->GetChatId()).size(), 2U);
    EXPECT_EQ(manager->GetOwnRecipient(window->GetChatId()).accountId, kAnn);

    // Send cannot act on an empty line.
    EXPECT_NE(Line("press Chat with 3000002 Send").find("type a message first"), std::string::npos);
    Say(window, "one");
    Say(window, "two");
    EXPECT_EQ(sendings[0]->calls, (Lines{"start " + std::to_string(kBen) + " " + chat + " one",
                                         "message " + chat + " two"}));
    EXPECT_EQ(dispatcher->RunAll(), 2);
    EXPECT_EQ(window->GetWindow()->GetLabel(ChatWindowController::kMessage).value_or("?"), "");

    sendings[0]->result = klguibackend::StandardResultFailure;
    Say(window, "three");
    dispatcher->RunAll();
    EXPECT_EQ(ChatLines(window),
              (Lines{"anna@loopback.test: one", "anna@loopback.test: two",
                     "anna@loopback.test: three", "Note: not delivered: three"}));
}

TEST_F(ScriptedChatsTest, ReceivedEventsReachTheirChatsWindow)
{
    const ChatRecipient ben = kltest::Person(kBen, 777, L"ben@loopback.test");
    const auto message = [&](std::uint32_t chatId, const wchar_t* text)
    {
        const sChatMessageParam param{ben, L"20240131T101502", text, chatId, false};
        Raise(ChatEventType::MessageReceived, &param);
    };
    message(41, L"first");
    const auto window = processor->FindChatWindow(41);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetWindow()->GetTitle(), "Chat with ben@loopback.test");
    message(41, L"second");
    // A window closed by the person opens again for the next line.
    window->Close();
    message(41, L"third");
    EXPECT_TRUE(window->IsVisible());

    // The partner's side renamed the chat: its lines keep their window.
    const sChatIDChangeParam change{41, 42};
    Raise(ChatEventType::ChatIdChanged, &change);
    EXPECT_FALSE(processor->FindChatWindow(41));
    EXPECT_EQ(processor->FindChatWindow(42), window);
    message(42, L"fourth");
    const sLeaveChatParam leave{ben, 42};
    Raise(ChatEventType::PartnerLeft, &leave);
    // Events the processor does not use change nothing.
    const sNewChatParam newChat{{ben}, ben, 43};
    Raise(ChatEventType::NewGroupChat, &newChat);
    EXPECT_FALSE(processor->FindChatWindow(43));

    EXPECT_EQ(ChatLines(window), (Lines{"ben@loopback.test: first", "ben@loopback.test: second",
                                        "ben@loopback.test: third", "ben@loopback.test: fourth",
                                        "Note: ben@loopback.test left the chat"}));
    // The received chat answers on its own sending: a line of the chat.
    Say(window, "answer");
    ASSERT_EQ(sendings.size(), 1U);
    EXPECT_EQ(sendings[0]->calls, (Lines{"message 42 answer"}));
}

TEST_F(ScriptedChatsTest, NoChatWithoutASignedInAccountAndNoneForAGoneProcessor)
{
    account->SetLoginState(Account::LoggedOut);
    EXPECT_FALSE(processor->OpenChatWith(kBen));
    account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAnn), L"anna");
    EXPECT_FALSE(processor->OpenChatWith(0));
    EXPECT_TRUE(sendings.empty());

    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    std::weak_ptr<CBuddyChatProcessor> gone;
    {
        auto other = std::make_shared<CBuddyChatProcessor>();
        gone = other;
    }
    const sChatMessageParam param{kltest::Person(kBen, 0, L"ben"), L"", L"lost", 5, false};
    CBuddyChatProcessor::ChatCommandReceived(gone, ChatEventType::MessageReceived, &param);
    EXPECT_TRUE(log.Contains("CBuddyChatProcessor::ChatCommandReceived: Instance null"));
}

}  // namespace
}  // namespace klgui
