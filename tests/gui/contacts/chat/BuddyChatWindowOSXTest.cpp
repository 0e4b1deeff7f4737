#include "gui/contacts/chat/BuddyChatWindowOSX.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "gui/contacts/chat/ChatManager.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/FakeChatSending.h"
#include "tests/support/gui/RecordingChatView.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klgui
{
namespace chatwindowlogictest
{

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using klguibackend::StandardResultFailure;
using klguibackend::StandardResultSuccess;
using klguibackend::ChatLogic::ChatManager;
using kltest::Person;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kMachine = 555;
constexpr std::uint32_t kChat = 41;
constexpr std::int64_t kPaneWindow = 9001;

// The time as libc writes it in the local zone, for comparing headers
// with.
std::string LocalText(const ptime& utc, const char* format)
{
    const std::time_t seconds = boost::posix_time::to_time_t(utc);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// One chat attached to a recorded chat view, its sending faked and its
// results run on a queue the test empties; the clock stands at kNow.
class BuddyChatWindowTest : public ::testing::Test
{
protected:
    const ptime kNow = time_from_string("2026-12-29 10:15:30.250");

    BuddyChatWindowTest()
    {
        settings.Set(L"ClientIdOfSession", static_cast<int>(kMachine));
        manager->AddChat({ann, ben}, kChat);
        manager->SetOwnRecipient(kChat, ann);
        window = MakeWindow(kChat);
    }

    std::shared_ptr<BuddyChatWindowOSX> MakeWindow(std::uint32_t chatId,
                                                   std::int64_t attachTo = kPaneWindow)
    {
        BuddyChatWindowServices services;
        services.sending = sending;
        services.manager = manager;
        services.dispatcher = dispatcher;
        services.now = [this] { return kNow; };
        auto made = std::make_shared<BuddyChatWindowOSX>(chatId, std::move(services));
        made->SetSelf(made);
        made->AttachToWindow(attachTo);
        return made;
    }

    // The own line's printed form: the header (when it opens a speaker's
    // lines) and the text.
    std::string OwnLine(const std::string& text, bool header = true) const
    {
        return (header ? "Ann (" + LocalText(kNow, "%H:%M") + ")\n" : std::string()) + "|" + text;
    }

    kltest::GuiSettingsFixture settings;
    kltest::ChatEditionScope edition{kltest::kSupportEdition};
    const IBuddyChatWindow::ChatRecipient ann = Person(3000001, 0, L"Ann");
    const IBuddyChatWindow::ChatRecipient ben = Person(3000002, 0, L"Ben");
    const IBuddyChatWindow::ChatRecipient cy = Person(3000003, 0, L"Cy");
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::shared_ptr<kltest::FakeChatSending> sending = std::make_shared<kltest::FakeChatSending>();
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<kltest::RecordingChatView> pane =
        kltest::RecordingChatView::Register(kPaneWindow);
    std::shared_ptr<BuddyChatWindowOSX> window;
};

TEST_F(BuddyChatWindowTest, TheOwnLineIsPrintedOnlyOnceTheServiceHasIt)
{
    window->AddRecipient(ben);
    ASSERT_TRUE(pane->Type("one"));
    ASSERT_TRUE(pane->Type("two"));
    // The first line starts the chat, the next goes into it; neither shows
    // before its answer.
    EXPECT_EQ(sending->Summaries(), (Lines{"start 41 3000002 one", "message 41 two"}));
    EXPECT_EQ(pane->printed, Lines{});
    EXPECT_FALSE(window->IsNewChatPending());

    sending->Answer(1, StandardResultSuccess);
    sending->Answer(0, StandardResultFailure);
    EXPECT_EQ(pane->printed, Lines{});
    dispatcher->RunAll();
    // In the order the answers came; the failed one is reported once, in
    // place of the line.
    EXPECT_EQ(pane->printed, (Lines{OwnLine("two"), "|Not sent: one"}));

    // A second answer to the same line reports nothing more.
    kltest::LogFileCapture log(klhelper::LogLevelError);
    sending->Answer(1, StandardResultSuccess);
    dispatcher->RunAll();
    EXPECT_EQ(pane->printed.size(), 2U);
    EXPECT_TRUE(log.Contains("CallbackWrapper::Call: callback is null"));
}

TEST_F(BuddyChatWindowTest, NothingIsSentOrPrintedForAChatThatCannotSend)
{
    // A new chat without anybody to start it with.
    ASSERT_TRUE(pane->Type("hello?"));
    EXPECT_EQ(sending->Summaries(), Lines{});
    dispatcher->RunAll();
    EXPECT_EQ(pane->printed, (Lines{"|Not sent: hello?"}));
    EXPECT_TRUE(window->IsNewChatPending());

    // A window gone before the answer: nothing arrives, nothing breaks.
    window->AddRecipient(ben);
    ASSERT_TRUE(pane->Type("bye"));
    window.reset();
    sending->Answer(0, StandardResultSuccess);
    dispatcher->RunAll();
    EXPECT_EQ(pane->printed, (Lines{"|Not sent: hello?"}));
    // Its chat is out of the book, and the view's send block says so.
    EXPECT_FALSE(manager->HasChat(kChat));
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    ASSERT_TRUE(pane->Type("anyone?"));
    EXPECT_TRUE(log.Contains("the chat of this view has ended"));
}

TEST_F(BuddyChatWindowTest, HeadersOpenEachSpeakersLinesWithTheTimeAndOnLongLinesTheDate)
{
    struct Case
    {
        const IBuddyChatWindow::ChatRecipient* sender;
        const wchar_t* sentTime;
        bool longDate;
        std::string expected;
    };
    const ptime at1015 = time_from_string("2024-01-31 10:15:02");
    const ptime at1016 = time_from_string("2024-01-31 10:16:59");
    const std::string benShort = "Ben (" + LocalText(at1015, "%H:%M") + ")\n";
    const IBuddyChatWindow::ChatRecipient nameless = Person(3000009, 0);
    const Case cases[] = {
        {&ben, L"20240131T101502", false, benShort + "|a"},
        // The same speaker again: no header.
        {&ben, L"20240131T101659", false, "|b"},
        {&cy, L"20240131T101659.5", true, "Cy (" + LocalText(at1016, "%Y-%m-%d %H:%M") + ")\n|c"},
        // Another speaker in between: Ben's header again.
        {&ben, L"20240131T101502", false, benShort + "|d"},
        // Without a name the account ID stands for the speaker.
        {&nameless, L"20240131T101502", false, "3000009 (" + LocalText(at1015, "%H:%M") + ")\n|e"},
    };
    Lines expected;
    for (const Case& c : cases)
    {
        window->ChatMessage(*c.sender, c.sentTime, std::wstring(1, c.expected.back()), c.longDate);
        expected.push_back(c.expected);
        EXPECT_EQ(window->IsNewChatPending(), c.longDate) << c.expected;
    }
    EXPECT_EQ(pane->printed, expected);

    // The own line after a partner's opens with the own header.
    window->AddRecipient(ben);
    window->SetNewChatPending(false);
    ASSERT_TRUE(pane->Type("f"));
    sending->Answer(0, StandardResultSuccess);
    dispatcher->RunAll();
    EXPECT_EQ(pane->printed.back(), OwnLine("f"));
}

TEST_F(BuddyChatWindowTest, SentTimesAreReadAsTheUndelimitedIsoFormAndOthersRefused)
{
    struct Case
    {
        const wchar_t* text;
        const char* expected;  // empty: refused
    };
    const Case cases[] = {
        {L"20240131T101502", "2024-Jan-31 10:15:02"},
        {L"20240131T101502.25", "2024-Jan-31 10:15:02.250000"},
        {L"20240131T101502,000001", "2024-Jan-31 10:15:02.000001"},
        {L"20240229", "2024-Feb-29 00:00:00"},
        {L"", ""},
        {L"2024013T101502", ""},
        {L"20230229T000000", ""},
        {L"20241331T000000", ""},
        {L"20240131T240000", ""},
        {L"20240131T1015", ""},
        {L"20240131T101502.", ""},
        {L"20240131T101502.1234567890", ""},
        {L"20240131t101502", ""},
        {L"2024-01-31T10:15:02", ""},
        {L"20240131T10150x", ""},
        // Digits of other scripts are no digits here, nor is a character
        // that narrows to one.
        {L"\xff12\xff10\xff12\xff14\xff10\xff11\xff13\xff11", ""},
        {L"2024013\x0131T101502", ""},
    };
    for (const Case& c : cases)
    {
        const ptime read = BuddyChatWindowOSX::ReadSentTime(c.text);
        EXPECT_EQ(read.is_special() ? std::string() : boost::posix_time::to_simple_string(read),
                  c.expected)
            << klhelper::WStringToUtf8(c.text);
    }
}

TEST_F(BuddyChatWindowTest, AnUnreadableSentTimeIsLoggedAndTheLineStillShown)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    window->ChatMessage(ben, L"yesterday", L"late", false);
    ASSERT_EQ(pane->printed.size(), 1U);
    EXPECT_EQ(pane->printed[0].substr(0, 5), "Ben (");
    EXPECT_TRUE(log.Contains(
        "BuddyChatWindowOSX::ChatMessage. Sent UTC time invalid: yesterday. Using local time"));
}

TEST_F(BuddyChatWindowTest, ThisMachinesOwnLinesComingBackAreNotPrinted)
{
    window->ChatMessage(Person(3000001, kMachine, L"Ann"), L"20240131T101502", L"echo", false);
    EXPECT_EQ(pane->printed, Lines{});
    // Known by account alone, a sender is never this machine.
    settings.Set(L"ClientIdOfSession", 0);
    window->ChatMessage(ben, L"20240131T101502", L"hi", false);
    EXPECT_EQ(pane->printed.size(), 1U);
}

TEST_F(BuddyChatWindowTest, ALeaveIsAnnouncedUnlessTheOnlyPartnerLeftWhichEndsTheChat)
{
    window->SetRecipients({cy, ben, ann});
    EXPECT_EQ(window->GetRecipients(),
              (std::vector<IBuddyChatWindow::ChatRecipient>{ann, ben, cy}));
    window->SetNewChatPending(false);
    window->RecipientLeft(ben);
    EXPECT_EQ(pane->printed, (Lines{"|Ben has left the chat."}));
    EXPECT_EQ(window->GetRecipients(), (std::vector<IBuddyChatWindow::ChatRecipient>{ann, cy}));
    EXPECT_FALSE(window->IsNewChatPending());

    window->SetRecipients({cy});
    window->RecipientLeft(cy);
    EXPECT_EQ(pane->printed.size(), 1U);
    EXPECT_TRUE(window->IsNewChatPending());
    // The next own line starts the chat again.
    ASSERT_TRUE(pane->Type("back?"));
    EXPECT_EQ(sending->Summaries(), (Lines{"start 41 3000003 back?"}));
}

TEST_F(BuddyChatWindowTest, TheChatKnowsItsPeopleAndSwitchesItsViewsSending)
{
    window->AddRecipient(ben);
    window->AddRecipient(Person(3000002, 0, L"Ben renamed"));
    EXPECT_EQ(window->GetRecipients().size(), 1U);
    EXPECT_FALSE(window->IsSingleComputerChat());
    EXPECT_FALSE(window->IsOwnSideWithoutAccount());

    const auto desk = MakeWindow(77);
    desk->AddRecipient(Person(0, 901, L"Cy's desk"));
    manager->SetOwnRecipient(77, Person(0, kMachine, L"this machine"));
    EXPECT_TRUE(desk->IsSingleComputerChat());
    EXPECT_TRUE(desk->IsOwnSideWithoutAccount());

    window->DisableSending();
    window->EnableSending();
    EXPECT_EQ(pane->sendEnabled, (std::vector<bool>{false, true}));

    // A chat attached to a window without a chat view prints nowhere and
    // says so.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const auto hidden = MakeWindow(78, kPaneWindow + 1);
    EXPECT_TRUE(log.Contains("has no chat view"));
    EXPECT_FALSE(hidden->GetView());
}

}  // namespace chatwindowlogictest
}  // namespace klgui
