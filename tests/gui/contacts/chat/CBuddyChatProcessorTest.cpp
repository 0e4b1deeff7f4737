#include "gui/contacts/BuddyEventPayload.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/chat/BuddyChatWindowOSX.h"
#include "gui/contacts/chat/ChatEvents.h"
#include "gui/contacts/chat/ChatManager.h"
#include "gui/contacts/chat/IBuddyChatWindow.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/windows/ChatWindowController.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/shared/ChatViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/contacts/ContactRootRecords.h"
#include "tests/gui/contacts/chat/ChatTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/FakeAccount.h"
#include "tests/support/gui/FakeChatSending.h"
#include "tests/support/gui/RecordingChatView.h"
#include "tests/support/gui/ScriptedAccountSender.h"

namespace klgui
{
namespace chatprocessortest
{

namespace Account = klguibackend::Account;
using namespace klguibackend::ChatLogic;
using namespace klguibackend::ChatLogic::ChatManagerTypes;
using kltest::Person;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kMachine = 555;
constexpr std::uint32_t kAnn = 3000001;
constexpr std::uint32_t kBen = 3000002;
constexpr std::uint32_t kDora = 3000004;
constexpr std::uint32_t kDesk = 901;
constexpr std::int64_t kMainWindow = 9100;

// The printed text of a message box made by the processor.
std::string BoxMessage(const std::shared_ptr<klshared::IMessageBox>& box)
{
    const auto impl = std::dynamic_pointer_cast<CMessageBoxImpl>(box);
    if (!impl || !impl->GetContent()->GetController())
    {
        return "?";
    }
    return impl->GetContent()->GetController()->GetWindow()->GetLabel("Message").value_or("?");
}

// A signed-in account with Ben (alias "Benjamin"), Dora (no alias) and
// Cy's desk on its contact list; the main window has the chat pane; each
// chat's sending is faked and its results run on a queue.
class CBuddyChatProcessorTest : public ::testing::Test
{
protected:
    CBuddyChatProcessorTest()
    {
        settings.Set(L"ClientIdOfSession", static_cast<int>(kMachine));
        MessageBoxEnvironment::Set({nullptr, timers});
        account->SetLoginState(Account::LoggedIn, static_cast<std::int32_t>(kAnn), L"ann@x");
        klbuddytypes::tAccountProperties own;
        own.accountID = kAnn;
        own.displayName = L"Ann";
        own.loginName = L"ann@x";
        root->SetAccountProperties(own);
        EXPECT_TRUE(root->AddGroup(kltest::GroupOf(1)));
        auto benEntry = kltest::ContactOf(10, 1, kBen, L"Benjamin");
        benEntry.login = L"ben@x";
        auto doraEntry = kltest::ContactOf(11, 1, kDora);
        doraEntry.login = L"dora@x";
        EXPECT_TRUE(root->AddBuddy(benEntry));
        EXPECT_TRUE(root->AddBuddy(doraEntry));
        EXPECT_TRUE(root->AddBuddy(kltest::ComputerOf(12, 1, kDesk, L"Cy's desk")));

        ChatProcessorServices services;
        services.account = [this] { return account; };
        services.makeSending = [this](std::weak_ptr<LegacyBuddyListAccessFuncs>)
        {
            sendings.push_back(std::make_shared<kltest::FakeChatSending>());
            return sendings.back();
        };
        services.manager = manager;
        services.dispatcher = dispatcher;
        services.mainWindowExists = [this] { return mainWindowExists; };
        services.mainWindowHandle = [] { return kMainWindow; };
        services.contactList = [this] { return root; };
        processor->SetServices(std::move(services));
        m_enableObserver = NotificationCenter::DefaultCenter().AddObserver(
            "MainWindowEnableChatNotification", [this](const Notification&) { ++chatEnabled; });
    }
    ~CBuddyChatProcessorTest() override
    {
        NotificationCenter::DefaultCenter().RemoveObserver(m_enableObserver);
        processor->CloseAllChats(false);
        MessageBoxEnvironment::Set({});
    }

    void Message(const ChatRecipient& sender, std::uint32_t chatId, const wchar_t* text,
                 bool longDate = false)
    {
        const sChatMessageParam param{sender, L"20240131T101502", text, chatId, longDate};
        CBuddyChatProcessor::ChatCommandReceived(processor, ChatEventType::MessageReceived, &param);
    }
    void Response(std::uint8_t type, std::uint32_t code, std::uint32_t index,
                  const std::wstring& text = L"")
    {
        klbuddytypes::BuddyResponse response;
        response.requestNumber = 77;
        response.requestType = type;
        response.errorCode = code;
        response.messageNumber = index;
        response.text = text;
        CBuddyClientReceive::RaiseEvent(CBuddyClientReceive::BC_ACCOUNT_RESPONSE, response);
    }
    // The pane's lines without their headers' times.
    Lines PaneTexts() const
    {
        Lines texts;
        for (const std::string& line : pane->printed)
        {
            texts.push_back(line.substr(line.find('|') + 1));
        }
        return texts;
    }

    kltest::GuiSettingsFixture settings;
    kltest::ChatEditionScope edition{kltest::kSupportEdition};
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::shared_ptr<CBListRoot> root = std::make_shared<CBListRoot>();
    std::shared_ptr<kltest::QueueDispatcher> dispatcher =
        std::make_shared<kltest::QueueDispatcher>();
    std::shared_ptr<ChatManager> manager = std::make_shared<ChatManager>();
    std::vector<std::shared_ptr<kltest::FakeChatSending>> sendings;
    std::shared_ptr<kltest::RecordingChatView> pane =
        kltest::RecordingChatView::Register(kMainWindow);
    bool mainWindowExists = true;
    int chatEnabled = 0;
    std::shared_ptr<CBuddyChatProcessor> processor = std::make_shared<CBuddyChatProcessor>();

private:
    NotificationCenter::ObserverId m_enableObserver = 0;
};

TEST_F(CBuddyChatProcessorTest, ALineOfAnUnknownChatOpensItInTheMainWindowsPaneOnce)
{
    Message(Person(kBen, 0, L"ben"), 41, L"first");
    ASSERT_EQ(processor->GetChatWindows().size(), 1U);
    const auto chat = processor->FindChatWindow(41);
    ASSERT_TRUE(chat);
    EXPECT_FALSE(chat->IsNewChatPending());
    EXPECT_EQ(chatEnabled, 1);
    // Named as the contact list names the contact.
    ASSERT_EQ(pane->printed.size(), 1U);
    EXPECT_EQ(pane->printed[0].substr(0, 10), "Benjamin (");
    EXPECT_TRUE(pane->HasSendBlock());

    Message(Person(kBen, 0, L"ben"), 41, L"second");
    EXPECT_EQ(processor->GetChatWindows().size(), 1U);
    EXPECT_EQ(PaneTexts(), (Lines{"first", "second"}));
    EXPECT_EQ(chatEnabled, 2);

    // The pane's typed line goes into that chat.
    ASSERT_TRUE(pane->Type("hi Ben"));
    ASSERT_EQ(sendings.size(), 1U);
    EXPECT_EQ(sendings[0]->Summaries(), (Lines{"message 41 hi Ben"}));
}

TEST_F(CBuddyChatProcessorTest, OwnEchoesAndLinesWithoutTheMainWindowOpenNothing)
{
    struct Case
    {
        ChatRecipient sender;
        bool opens;
    };
    const Case cases[] = {
        {Person(kAnn, kMachine, L"Ann"), false},
        {Person(0, kMachine, L"this machine"), false},
        // Another account on this machine is somebody else.
        {Person(kBen, kMachine, L"Ben here"), true},
        {Person(kAnn, 777, L"Ann elsewhere"), true},
    };
    std::uint32_t chatId = 50;
    for (const Case& c : cases)
    {
        Message(c.sender, ++chatId, L"line");
        EXPECT_EQ(static_cast<bool>(processor->FindChatWindow(chatId)), c.opens)
            << klhelper::WStringToUtf8(c.sender.name);
    }
    mainWindowExists = false;
    Message(Person(kBen, 0, L"ben"), 60, L"lost");
    EXPECT_FALSE(processor->FindChatWindow(60));

    kltest::LogFileCapture log(klhelper::LogLevelError);
    std::weak_ptr<CBuddyChatProcessor> gone;
    {
        const auto other = std::make_shared<CBuddyChatProcessor>();
        gone = other;
    }
    const sChatMessageParam param{Person(kBen, 0, L"ben"), L"", L"lost", 5, false};
    CBuddyChatProcessor::ChatCommandReceived(gone, ChatEventType::MessageReceived, &param);
    CBuddyChatProcessor::BuddyCommandReceived(gone, CBuddyClientReceive::BC_CLEAR, {});
    EXPECT_TRUE(log.Contains("CBuddyChatProcessor::ChatCommandReceived: Instance null"));
    EXPECT_TRUE(log.Contains("CBuddyChatProcessor::BuddyCommandReceived(): Instance null"));
}

TEST_F(CBuddyChatProcessorTest, WithoutAChatPaneAChatGetsAWindowOfItsOwn)
{
    pane.reset();
    Message(Person(kBen, 0, L"ben"), 41, L"first");
    auto window = processor->FindChatWindowController(41);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetWindow()->GetTitle(), "Chat with Benjamin");
    EXPECT_TRUE(window->IsVisible());
    // Closed by the person, it comes back for the next line.
    window->Close();
    Message(Person(kBen, 0, L"ben"), 41, L"second");
    EXPECT_TRUE(window->IsVisible());
    const std::string history = window->GetChatView()->GetHistoryText();
    EXPECT_EQ(history.substr(0, 10), "Benjamin (");
    EXPECT_EQ(history.substr(history.find(")\n")), ")\nfirst\nsecond\n");
    // The chat holds its window alone; the chat's end closes it.
    const std::weak_ptr<ChatWindowController> held = window;
    const auto shown = window->GetWindow();
    window.reset();
    processor->CloseAllChats(false);
    EXPECT_TRUE(held.expired());
    EXPECT_FALSE(shown->IsVisible());
}

TEST_F(CBuddyChatProcessorTest, LeavesAndNewChatNumbersReachTheirChat)
{
    Message(Person(kBen, 0, L"ben"), 41, L"first");
    const auto chat = processor->FindChatWindow(41);
    ASSERT_TRUE(chat);
    const sLeaveChatParam leave{Person(kDora, 0, L"Dora"), 41};
    CBuddyChatProcessor::ChatCommandReceived(processor, ChatEventType::PartnerLeft, &leave);
    const sLeaveChatParam elsewhere{Person(kDora, 0, L"Dora"), 99};
    CBuddyChatProcessor::ChatCommandReceived(processor, ChatEventType::PartnerLeft, &elsewhere);
    EXPECT_EQ(PaneTexts(), (Lines{"first", "Dora has left the chat."}));

    const sChatIDChangeParam change{41, 42};
    CBuddyChatProcessor::ChatCommandReceived(processor, ChatEventType::ChatIdChanged, &change);
    EXPECT_FALSE(processor->FindChatWindow(41));
    EXPECT_EQ(processor->FindChatWindow(42), chat);
    Message(Person(kBen, 0, L"ben"), 42, L"again");
    EXPECT_EQ(processor->GetChatWindows().size(), 1U);
    // Events the processor does not use change nothing.
    const sNewChatParam newChat{{Person(kBen, 0)}, Person(kAnn, 0), 43};
    CBuddyChatProcessor::ChatCommandReceived(processor, ChatEventType::NewGroupChat, &newChat);
    EXPECT_FALSE(processor->FindChatWindow(43));
}

TEST_F(CBuddyChatProcessorTest, AFailedChatMessageIsReportedInOneBoxAtATime)
{
    const std::string prefix =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_BUDDY_CHAT_ERROR_MESSAGETOCLIENT"));
    struct Case
    {
        std::uint8_t type;
        std::uint32_t code;
        std::uint32_t index;
        std::string reason;  // empty: no box
    };
    const Case cases[] = {
        {54, 9, 56, klhelper::WStringToUtf8(TranslateStringID(L"IDS_PWD_CONFIRM_OLD_NOT_CORRECT"))},
        {31, 9, 83, "the server's own words"},
        {55, 9, 0, klhelper::WStringToUtf8(TranslateStringID(L"IDS_BUDDY_SERVERERROR_1"))},
        {31, 9, 12, klhelper::WStringToUtf8(TranslateStringID(L"IDS_BUDDY_SERVERERROR_12"))},
        // Failures of other requests and successes are no chat failures.
        {12, 9, 5, ""},
        {31, 0, 0, ""},
        {4, 0, 0, ""},
    };
    std::shared_ptr<klshared::IMessageBox> previous;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.code) + "/" +
                     std::to_string(c.index));
        Response(c.type, c.code, c.index, L"the server's own words");
        const auto box = processor->GetErrorBox();
        if (c.reason.empty())
        {
            EXPECT_EQ(box, previous);
            continue;
        }
        ASSERT_TRUE(box);
        ASSERT_NE(box, previous);
        EXPECT_TRUE(box->IsVisible());
        EXPECT_EQ(BoxMessage(box), prefix + c.reason);
        if (previous)
        {
            EXPECT_FALSE(previous->IsVisible());
        }
        previous = box;
    }
}

TEST_F(CBuddyChatProcessorTest, ClosingTheChatsKeepsOnlyThoseOfThisMachineWithoutAccount)
{
    Message(Person(kBen, 0, L"ben"), 41, L"to the account");
    Message(Person(0, kDesk, L"desk"), 42, L"to the machine");
    manager->SetOwnRecipient(41, Person(kAnn, 0, L"Ann"));
    manager->SetOwnRecipient(42, Person(0, kMachine, L"this machine"));
    processor->CloseAllChats(true);
    ASSERT_EQ(processor->GetChatWindows().size(), 1U);
    EXPECT_EQ(processor->GetChatWindows()[0]->GetChatID(), 42U);
    processor->CloseAllChats(false);
    EXPECT_TRUE(processor->GetChatWindows().empty());
    // A released chat leaves the book.
    EXPECT_FALSE(manager->HasChat(42));
}

TEST_F(CBuddyChatProcessorTest, StartingAChatWithAPartnerTwiceContinuesTheFirstOne)
{
    processor->StartChat(Person(kBen, 0), kMainWindow, true);
    ASSERT_EQ(processor->GetChatWindows().size(), 1U);
    const auto chat = processor->GetChatWindows()[0];
    EXPECT_TRUE(chat->IsNewChatPending());
    EXPECT_EQ(manager->GetOwnRecipient(chat->GetChatID()).accountId, kAnn);
    ASSERT_TRUE(pane->Type("hello"));
    EXPECT_EQ(sendings[0]->Summaries(),
              (Lines{"start " + std::to_string(chat->GetChatID()) + " 3000002 hello"}));
    EXPECT_FALSE(chat->IsNewChatPending());

    processor->StartChat(Person(kBen, 0), kMainWindow, true);
    EXPECT_EQ(processor->GetChatWindows().size(), 1U);
    EXPECT_TRUE(chat->IsNewChatPending());
}

TEST_F(CBuddyChatProcessorTest, AContactOnOneComputerContinuesTheChatItHadFromThere)
{
    ASSERT_TRUE(root->AddMachine(kltest::MachineOf(10, 4242, 777)));
    // Ben wrote from his one computer: the chat knows him by it.
    Message(Person(kBen, 777, L"ben"), 41, L"from my desk");
    manager->AddChat({Person(kBen, 777), Person(kAnn, 0)}, 41);
    manager->SetOwnRecipient(41, Person(kAnn, 0, L"Ann"));
    ASSERT_EQ(processor->GetChatWindows().size(), 1U);

    processor->StartChat(Person(kBen, 0), kMainWindow, true);
    ASSERT_EQ(processor->GetChatWindows().size(), 1U);
    EXPECT_TRUE(processor->FindChatWindow(41)->IsNewChatPending());
}

TEST_F(CBuddyChatProcessorTest, RecipientsAreNamedAsTheContactListNamesThem)
{
    struct Case
    {
        ChatRecipient recipient;
        std::wstring expected;
    };
    const Case cases[] = {
        {Person(kBen, 0, L"ben"), L"Benjamin"},
        // A contact shown by its login keeps the name it came with.
        {Person(kDora, 0, L"Dora herself"), L"Dora herself"},
        {Person(0, kDesk, L"901"), L"Cy's desk"},
        {Person(3000099, 0, L"stranger"), L"stranger"},
    };
    for (const Case& c : cases)
    {
        ChatRecipient recipient = c.recipient;
        processor->UpdateRecipientsDisplayName(recipient);
        EXPECT_EQ(recipient.name, c.expected) << klhelper::WStringToUtf8(c.recipient.name);
    }
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ChatRecipient unknown = Person(3000099, 0, L"stranger");
    processor->UpdateRecipientsDisplayName(unknown);
    EXPECT_TRUE(log.Contains("getBuddy failed (accountID=3000099 quorlixID=0)"));
    // Signed out, nothing is looked up.
    account->SetLoginState(Account::LoggedOut);
    ChatRecipient ben = Person(kBen, 0, L"ben");
    processor->UpdateRecipientsDisplayName(ben);
    EXPECT_EQ(ben.name, L"ben");
}

}  // namespace chatprocessortest
}  // namespace klgui
