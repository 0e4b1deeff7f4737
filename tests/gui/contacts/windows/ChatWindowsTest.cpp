#include "gui/contacts/chat/CBuddyChatProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gui/contacts/account/requests/Sender.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/IBuddyChatWindow.h"
#include "gui/contacts/chat/LegacyChatCommand.h"
#include "gui/contacts/chat/SendLegacyChatCommands.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/windows/ChatWindowController.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/gui/support/ManualTimerSource.h"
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
using Lines = std::vector<std::string>;

constexpr std::uint32_t kMachine = 555;
constexpr std::uint32_t kAnn = 3000001;
constexpr std::uint32_t kBen = 3000002;

// The history lines a chat window prints, a header and its line joined as
// "<header>: <text>", a line without header as "Line: <text>", in order;
// the header's time is written "(t)".
Lines ChatLines(const std::shared_ptr<ChatWindowController>& window)
{
    static const std::regex time(R"( \((\d{4}-\d\d-\d\d )?\d\d:\d\d\):?\s*$)");
    std::vector<std::pair<std::string, std::string>> printed;
    window->GetWindow()->GetContentView()->AppendPrintedLines(printed);
    Lines lines;
    std::string header;
    for (const auto& [label, value] : printed)
    {
        if (label == ChatViewController::kHeaderLabel)
        {
            header = std::regex_replace(value, time, " (t)");
        }
        else if (label == ChatViewController::kMessageLabel)
        {
            lines.push_back((header.empty() ? std::string("Line") : header) + ": " + value);
            header.clear();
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

// One user's side: a signed-in account on the contact list, a chat
// processor with its own chat book, the chats sent over a real request
// sender on the side's link and received from it; the side's dispatcher
// is run as its main thread. Its main window has no chat pane, so each
// chat prints in a window of its own.
struct Side
{
    Side(std::uint32_t accountId, std::wstring name)
    {
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(accountId), name);
        klbuddytypes::tAccountProperties properties;
        properties.accountID = accountId;
        properties.displayName = name;
        properties.loginName = name;
        root->SetAccountProperties(properties);
        ChatProcessorServices services;
        services.account = [account = account] { return account; };
        services.makeSending = [this](std::weak_ptr<LegacyBuddyListAccessFuncs> access)
            -> std::shared_ptr<ISendLegacyChatCommandsGui>
        {
            auto sender =
                std::make_shared<klguibackend::Detail::Sender>(network.link, dispatcher, timers);
            return SendLegacyChatCommands::Create(std::move(access), std::move(sender), manager);
        };
        services.manager = manager;
        services.dispatcher = dispatcher;
        services.mainWindowExists = [] { return true; };
        services.contactList = [root = root] { return root; };
        processor->SetServices(std::move(services));
        processor->RegisterForLegacyCommandHandler(network.link, dispatcher);
    }
    ~Side() { processor->CloseAllChats(false); }

    // The chat commands this side sent so far; waits for the `count`th.
    std::vector<klhelper::BCommand> Sent(std::size_t count) const
    {
        EXPECT_TRUE(kltest::WaitUntil(
            [&] { return network.Sent(LegacyChatCommand::kCommandType, 3).size() >= count; }));
        return network.Sent(LegacyChatCommand::kCommandType, 3);
    }
    // The service confirms this side's request.
    void Confirm(const klhelper::BCommand& request)
    {
        network.Send(kltest::AnswerTo(request.GetParamUInt(255).second, 1));
        ASSERT_TRUE(kltest::WaitUntil([&] { return dispatcher->Pending() > 0; }));
        dispatcher->RunAll();
    }
    // The service relays a command to this side.
    void Receive(const klhelper::BCommand& command)
    {
        network.Send(command);
        network.Settle();
        dispatcher->RunAll();
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::shared_ptr<CBListRoot> root = std::make_shared<CBListRoot>();
    kltest::LinkedInterface network;
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::shared_ptr<CBuddyChatProcessor> processor = std::make_shared<CBuddyChatProcessor>();
};

class ChatWindowsTest : public ::testing::Test
{
protected:
    ChatWindowsTest() { settings.Set(L"ClientIdOfSession", static_cast<int>(kMachine)); }

    kltest::GuiSettingsFixture settings;
    kltest::ChatEditionScope edition{kltest::kSupportEdition};
};

// The view of `id` in the tree, and the texts of its default buttons.
const klplatform::ViewDescription* FindView(const klplatform::ViewDescription& view,
                                            std::uint64_t id, std::vector<std::string>& defaults)
{
    const klplatform::ViewDescription* found = view.id == id ? &view : nullptr;
    if (view.isDefault)
    {
        defaults.push_back(view.text);
    }
    for (const auto& child : view.children)
    {
        if (const auto* inside = FindView(child, id, defaults))
        {
            found = inside;
        }
    }
    return found;
}

// A chat window is a conversation: typing starts in the message field, and
// Return sends it (Send is the window's default button).
TEST_F(ChatWindowsTest, TypingStartsInTheMessageFieldAndReturnSends)
{
    Side ann(kAnn, L"anna@loopback.test");
    const auto window = ann.processor->OpenChatWith(kBen);
    ASSERT_TRUE(window);
    const klplatform::WindowState state = window->GetWindow()->GetState();
    std::vector<std::string> defaults;
    const auto* focused = FindView(state.content, state.focus, defaults);
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->name, ChatViewController::kMessageField);
    EXPECT_EQ(defaults, std::vector<std::string>{ChatViewController::kSendButton});
}

TEST_F(ChatWindowsTest, ALineTravelsBetweenTwoSignedInUsersAndIsShownOnceItWasSent)
{
    Side ann(kAnn, L"anna@loopback.test");
    Side ben(kBen, L"ben@loopback.test");

    const auto annWindow = ann.processor->OpenChatWith(kBen);
    ASSERT_TRUE(annWindow);
    EXPECT_EQ(annWindow->GetWindow()->GetTitle(), "Chat with 3000002");
    EXPECT_TRUE(annWindow->IsVisible());
    // Opening it again shows the same chat, also once it was closed.
    annWindow->Close();
    EXPECT_EQ(ann.processor->OpenChatWith(kBen), annWindow);
    EXPECT_TRUE(annWindow->IsVisible());
    ASSERT_EQ(ann.processor->GetChatWindows().size(), 1U);
    const std::uint32_t chatId = ann.processor->GetChatWindows()[0]->GetChatID();

    // The own line shows once the service has it, not before.
    Say(annWindow, "hello Ben");
    const auto annSent = ann.Sent(1);
    EXPECT_EQ(ChatLines(annWindow), Lines{});
    const int printed = annWindow->GetWindow()->GetPrintCount();
    ann.Confirm(annSent[0]);
    // Printed as it arrives, not with the window's next change.
    EXPECT_GT(annWindow->GetWindow()->GetPrintCount(), printed);
    EXPECT_EQ(ChatLines(annWindow), (Lines{"anna@loopback.test (t): hello Ben"}));

    // Ben's side opens the chat's window for its first line, under the
    // chat's number, and names the speaker.
    ben.Receive(annSent[0]);
    const auto benWindow = ben.processor->FindChatWindowController(chatId);
    ASSERT_TRUE(benWindow);
    EXPECT_EQ(benWindow->GetWindow()->GetTitle(), "Chat with anna@loopback.test");
    EXPECT_TRUE(benWindow->IsVisible());
    EXPECT_EQ(ChatLines(benWindow), (Lines{"anna@loopback.test (t): hello Ben"}));

    // Ben answers in that window: it reaches Ann's window, not a new one.
    Say(benWindow, "hi Anna");
    const auto benSent = ben.Sent(1);
    ben.Confirm(benSent[0]);
    ann.Receive(benSent[0]);
    EXPECT_EQ(ann.processor->FindChatWindowController(chatId), annWindow);
    EXPECT_EQ(ChatLines(annWindow),
              (Lines{"anna@loopback.test (t): hello Ben", "ben@loopback.test (t): hi Anna"}));

    // Ann's next two lines: one header for both, each shown once at Ben's.
    Say(annWindow, "how are you?");
    Say(annWindow, "still there?");
    const auto more = ann.Sent(3);
    ann.Confirm(more[1]);
    ann.Confirm(more[2]);
    ben.Receive(more[1]);
    ben.Receive(more[2]);
    const Lines expected{"anna@loopback.test (t): hello Ben", "ben@loopback.test (t): hi Anna",
                         "anna@loopback.test (t): how are you?", "Line: still there?"};
    EXPECT_EQ(ChatLines(benWindow), expected);
    EXPECT_EQ(ChatLines(annWindow), expected);

    // Ben's "Chat" with Ann brings that chat back rather than a second one.
    benWindow->Close();
    EXPECT_EQ(ben.processor->OpenChatWith(kAnn), benWindow);
    EXPECT_TRUE(benWindow->IsVisible());
    EXPECT_EQ(ben.processor->GetChatWindows().size(), 1U);
}

TEST_F(ChatWindowsTest, ALineTheServiceNeverAnswersIsReportedOnceAndNotShownAsSent)
{
    Side ann(kAnn, L"anna@loopback.test");
    const auto window = ann.processor->OpenChatWith(kBen);
    ASSERT_TRUE(window);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    Say(window, "anyone?");
    ann.Sent(1);
    // The request's time-out passes without an answer.
    ann.timers->Advance(std::chrono::minutes(2));
    ASSERT_TRUE(kltest::WaitUntil([&] { return ann.dispatcher->Pending() > 0; }));
    ann.dispatcher->RunAll();
    EXPECT_EQ(ChatLines(window), (Lines{"Line: Not sent: anyone?"}));
    EXPECT_TRUE(log.Contains("SendChatMessage failed with 1"));
    // A late answer changes nothing.
    ann.Receive(kltest::AnswerTo(ann.Sent(1)[0].GetParamUInt(255).second, 1));
    EXPECT_EQ(ChatLines(window), (Lines{"Line: Not sent: anyone?"}));
}

TEST_F(ChatWindowsTest, NoChatWithoutASignedInAccount)
{
    Side ann(kAnn, L"anna@loopback.test");
    ann.account->SetLoginState(Account::LoggedOut);
    EXPECT_FALSE(ann.processor->OpenChatWith(kBen));
    ann.account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAnn), L"anna");
    EXPECT_FALSE(ann.processor->OpenChatWith(0));
    EXPECT_TRUE(ann.processor->GetChatWindows().empty());
}

}  // namespace
}  // namespace klgui
