// The connection history of the run: one entry per partner beside the stored
// history, the contact list's computers marked when a partner is new, the
// ended sessions that reach the recently used partners, and the question
// when a partner's account added this machine.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/contacts/account/BuddyListLoginState.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/connect/CConnectParam.h"
#include "tests/gui/contacts/ContactRootRecords.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScopedEdition.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/RecentPartnersMainWindow.h"

namespace klgui
{
namespace
{

using Entry = CConnectionHistoryManager::Entry;
using Told = kltest::RecentPartnersMainWindow::Told;

constexpr std::uint32_t kFullClient = 1;
constexpr std::uint32_t kPockethelp = 2;
constexpr std::uint32_t kPocketmeet = 10;

std::string Text(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

class ConnectionHistoryManagerTest : public ::testing::Test
{
protected:
    ConnectionHistoryManagerTest()
    {
        MessageBoxEnvironment::Set({nullptr, m_timers});
        // The process-wide manager, made over this test's settings.
        CConnectionHistoryManager::Release();
    }
    ~ConnectionHistoryManagerTest() override
    {
        // It goes before the test's settings, which it writes back to.
        CConnectionHistoryManager::Release();
        CBListRoot::SetInstance(nullptr);
        MessageBoxEnvironment::Set({});
    }

    // The visible boxes made since the test began with that title.
    std::vector<std::shared_ptr<klplatform::HeadlessWindow>> BoxesTitled(const std::string& title)
    {
        std::vector<std::shared_ptr<klplatform::HeadlessWindow>> found;
        for (const auto& window : klplatform::HeadlessWindow::All())
        {
            if (window->GetNumber() > m_firstWindow && window->IsVisible() &&
                window->GetTitle() == title)
            {
                found.push_back(window);
            }
        }
        return found;
    }

    kltest::GuiSettingsFixture m_settings;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    const std::int64_t m_firstWindow = klplatform::HeadlessWindow::Create("probe")->GetNumber();
};

TEST_F(ConnectionHistoryManagerTest, OneEntryPerPartnerAndPartnersOfTheStoredHistoryAreKnown)
{
    m_settings.Set(L"ConnectionHistory", klhelper::PropertyValue(std::vector<int>{1000001}));
    CConnectionHistoryManager history;
    history.AddConnection(1000002, 7, 1, 31, L"first name", L"text 27", L"text 28");
    // A second session with the partner overwrites its values.
    history.AddConnection(1000002, 8, 0, 32, L"second name", L"", L"other 28");
    history.SetEntryPartnerCode(1000002, true);

    ASSERT_EQ(history.GetEntries().size(), 1u);
    const std::optional<Entry> entry = history.GetEntry(1000002);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->partnerID, 1000002u);
    EXPECT_EQ(entry->historyValue1, 8u);
    EXPECT_EQ(entry->historyFlag, 0u);
    EXPECT_EQ(entry->accountID, 32u);
    EXPECT_EQ(entry->partnerName, L"second name");
    EXPECT_EQ(entry->partnerText27, L"");
    EXPECT_EQ(entry->partnerText28, L"other 28");
    EXPECT_TRUE(entry->partnerCode);
    EXPECT_FALSE(entry->directionFlag);
    EXPECT_FALSE(entry->stateFlag);

    const struct
    {
        std::uint32_t partner;
        bool known;
        bool hasEntry;
    } partners[] = {{1000001, true, false}, {1000002, true, true}, {1000003, false, false}};
    for (const auto& each : partners)
    {
        SCOPED_TRACE(each.partner);
        EXPECT_EQ(history.IsKnownPartner(each.partner), each.known);
        EXPECT_EQ(history.GetEntry(each.partner).has_value(), each.hasEntry);
    }

    // Each direction change inverts the direction and keeps its flag; an
    // unknown partner gets no entry from it.
    history.UpdateEntryState(1000002, true);
    EXPECT_TRUE(history.GetEntry(1000002)->directionFlag);
    EXPECT_TRUE(history.GetEntry(1000002)->stateFlag);
    history.UpdateEntryState(1000002, false);
    EXPECT_FALSE(history.GetEntry(1000002)->directionFlag);
    EXPECT_FALSE(history.GetEntry(1000002)->stateFlag);
    history.UpdateEntryState(1000003, true);
    EXPECT_FALSE(history.GetEntry(1000003));
}

TEST_F(ConnectionHistoryManagerTest, ANewPartnerMarksTheComputersOnceWithoutWaitingForItself)
{
    const auto root = CBListRoot::Create(nullptr);
    CBListRoot::SetInstance(root);
    std::vector<std::uint32_t> reported;
    root->SetHadConnectionSender(
        [&reported](std::uint32_t entry)
        {
            reported.push_back(entry);
            return 1u;
        });
    ASSERT_TRUE(root->AddGroup(kltest::GroupOf(1)));
    ASSERT_TRUE(root->AddBuddy(kltest::ComputerOf(21, 1, 5004)));
    SetBuddyListLoggedIn(true);
    const auto history = CConnectionHistoryManager::GetInstance();

    // The marking asks the history whether the partner is known while the
    // new entry goes in: on a thread of its own, with a limit, so that a
    // manager waiting for its own lock fails the test instead of hanging it.
    auto added = std::async(std::launch::async, [&history]
                            { history->AddConnection(5004, 0, 0, 0, L"partner", L"", L""); });
    if (added.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    {
        ADD_FAILURE() << "AddConnection did not return: it waits for its own lock";
        std::_Exit(1);
    }
    added.get();
    EXPECT_EQ(reported, std::vector<std::uint32_t>{21});
    EXPECT_TRUE(root->GetComputer(21)->HadConnection());

    // The partner again: its entry exists, the list is not walked again.
    ASSERT_TRUE(root->AddBuddy(kltest::ComputerOf(22, 1, 5004)));
    history->AddConnection(5004, 1, 0, 0, L"partner", L"", L"");
    EXPECT_FALSE(root->GetComputer(22)->HadConnection());
    // Another new partner walks it and finds the computer of the first.
    history->AddConnection(5005, 0, 0, 0, L"other", L"", L"");
    EXPECT_EQ(reported, (std::vector<std::uint32_t>{21, 22}));

    // Signed out, nothing is marked.
    SetBuddyListLoggedIn(false);
    ASSERT_TRUE(root->AddBuddy(kltest::ComputerOf(23, 1, 5006)));
    history->AddConnection(5006, 0, 0, 0, L"third", L"", L"");
    EXPECT_FALSE(root->GetComputer(23)->HadConnection());
    EXPECT_EQ(reported.size(), 2u);
}

TEST_F(ConnectionHistoryManagerTest, AnEndedSessionReachesTheRecentPartnersWhereItBelongs)
{
    struct Case
    {
        const char* name;
        bool mainWindow;
        std::uint32_t incomingInstantSupport;
        std::uint32_t outgoingInstantSupport;
        bool testConnectionOff;
        std::uint32_t startType;
        int loginFlags;
        bool told;
    };
    const Case cases[] = {
        {"an ordinary session", true, 0, 0, true, 1, 0, true},
        {"no main window", false, 0, 0, true, 1, 0, false},
        {"an incoming instant-support session", true, 4, 0, true, 1, 0, false},
        {"an outgoing instant-support session", true, 0, 2, true, 1, 0, false},
        {"the test connection", true, 0, 0, false, 1, 0, false},
        {"start type 2 without automatic sign-in", true, 0, 0, true, 2, 0, false},
        {"start type 2, signing in automatically", true, 0, 0, true, 2, 0x07, true},
        {"start type 2, signing in once only", true, 0, 0, true, 2, 0x38, false},
    };
    CConnectionHistoryManager history;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings.Set(L"Is_Not_Running_Test_Connection",
                       klhelper::PropertyValue(c.testConnectionOff));
        m_settings.Set(L"BuddyLoginFlags", klhelper::PropertyValue(c.loginFlags));
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->connectionMode = 9;
        param->connectionStartType = c.startType;
        param->incomingSession.instantSupportFlags = c.incomingInstantSupport;
        param->outgoing.instantSupportFlags = c.outgoingInstantSupport;
        const auto mainWindow =
            c.mainWindow ? std::make_unique<kltest::RecentPartnersMainWindow::Installed>()
                         : nullptr;

        history.OnSessionEnded(123456789, param);
        if (mainWindow)
        {
            const std::vector<Told> expected =
                c.told ? std::vector<Told>{{L"123456789", 9}} : std::vector<Told>{};
            EXPECT_EQ(mainWindow->window->Take(), expected);
        }
    }
    const kltest::RecentPartnersMainWindow::Installed mainWindow;
    history.OnSessionEnded(5, nullptr);
    EXPECT_TRUE(mainWindow.window->Take().empty()) << "a session without connect parameters";
}

TEST_F(ConnectionHistoryManagerTest, OnlyAnAdministratorOfTheSinglePurposeEditionsIsAsked)
{
    struct Case
    {
        const char* name;
        std::uint32_t edition;
        bool administrator;
        std::wstring secondText;
        bool asked;
    };
    const Case cases[] = {
        {"the full client", kFullClient, true, L"", false},
        {"a user of the support edition", kPockethelp, false, L"", false},
        {"an administrator of the support edition", kPockethelp, true, L"", true},
        {"an administrator of the meeting edition, with a second text", kPocketmeet, true,
         L"Laptop", true},
    };
    const auto history = CConnectionHistoryManager::GetInstance();
    const std::string title = Text(L"IDS_BUDDY_ADD_QUESTION");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const kltest::ScopedEdition edition(c.edition);
        history->SetAdministratorCheck([&c] { return c.administrator; });
        kltest::LogFileCapture log;

        history->ShowMachineAddedQuestion(77, 1000077, L"Anna", c.secondText);
        const auto boxes = BoxesTitled(title);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(log.Contains("Machine was added by Anna"), c.asked);
        if (!c.asked)
        {
            continue;
        }
        std::wstring expected = TranslateStringID(L"IDS_BUDDY_ADD_REQUEST_INSTALL_FULLVERSION");
        expected.replace(expected.find(L"%1%"), 3,
                         c.secondText.empty() ? L"Anna" : L"Anna (" + c.secondText + L")");
        EXPECT_EQ(boxes[0]->GetLabel("Message"), klhelper::WStringToUtf8(expected));
        // The default button stands last, at the right.
        EXPECT_EQ(boxes[0]->GetButtonTitles(),
                  (std::vector<std::string>{Text(L"IDS_CANCEL"), Text(L"IDS_INSTALL_FULL")}));
        boxes[0]->PerformClose();
    }
    history->SetAdministratorCheck(nullptr);
}

// "xdg-open" from PATH opens addresses; a stand-in records them.
TEST_F(ConnectionHistoryManagerTest, InstallOpensTheDownloadPageCancelOpensNothing)
{
    kltest::TempDir folder;
    const std::string opener = folder.File("xdg-open");
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder.File("opened")
                          << "'\n";
    chmod(opener.c_str(), 0755);
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    setenv("PATH", folder.Path().c_str(), 1);

    const kltest::ScopedEdition edition(kPockethelp);
    auto boxes = std::make_shared<CKLMessageBoxHandlerGUI>();
    const auto history = CConnectionHistoryManager::GetInstance();
    history->SetAdministratorCheck([] { return true; });
    history->SetMessageBoxHandler(boxes);
    const std::string title = Text(L"IDS_BUDDY_ADD_QUESTION");

    history->ShowMachineAddedQuestion(77, 1000077, L"Anna", L"");
    ASSERT_EQ(BoxesTitled(title).size(), 1u);
    EXPECT_TRUE(BoxesTitled(title)[0]->Press(Text(L"IDS_CANCEL")));
    EXPECT_TRUE(BoxesTitled(title).empty());
    history->ShowMachineAddedQuestion(77, 1000077, L"Anna", L"");
    ASSERT_EQ(BoxesTitled(title).size(), 1u);
    EXPECT_TRUE(BoxesTitled(title)[0]->Press(Text(L"IDS_INSTALL_FULL")));
    // In English the address has no language folder.
    EXPECT_EQ(kltest::ReadText(folder.File("opened")),
              "https://www.kolmarinth.com/download/index.aspx\n");

    // A question still open closes with the process's other boxes.
    history->ShowMachineAddedQuestion(77, 1000077, L"Anna", L"");
    ASSERT_EQ(BoxesTitled(title).size(), 1u);
    boxes.reset();
    EXPECT_TRUE(BoxesTitled(title).empty());
    history->SetAdministratorCheck(nullptr);
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ConnectionHistoryManagerTest, ThePartnerAccountsMessageAsksThroughTheReceiver)
{
    struct Case
    {
        const char* name;
        std::uint32_t kind;
        std::uint32_t account;
        std::uint32_t machine;
        std::wstring name17;
        bool asked;
    };
    const Case cases[] = {
        {"kind 9 from an account", 9, 77, 0, L"Anna", true},
        {"kind 9 from a machine", 9, 0, 1000077, L"Anna", true},
        {"kind 9 without a sender", 9, 0, 0, L"Anna", false},
        {"kind 9 without a name", 9, 77, 1000077, L"", false},
        {"kind 8 only tells", 8, 77, 1000077, L"Anna", false},
    };
    const kltest::ScopedEdition edition(kPockethelp);
    const auto history = CConnectionHistoryManager::GetInstance();
    history->SetAdministratorCheck([] { return true; });
    const std::string title = Text(L"IDS_BUDDY_ADD_QUESTION");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klhelper::BCommand message(31);
        message.AddParamUInt(7, c.kind);
        if (c.account != 0)
        {
            message.AddParamUInt(1, c.account);
        }
        if (c.machine != 0)
        {
            message.AddParamUInt(3, c.machine);
        }
        if (!c.name17.empty())
        {
            message.AddParam(17, c.name17);
        }
        message.AddParam(18, std::wstring(L"Laptop"));
        CBuddyClientReceive::ProcessCommand(message);
        const auto boxes = BoxesTitled(title);
        ASSERT_EQ(boxes.size(), c.asked ? 1u : 0u);
        if (c.asked)
        {
            EXPECT_NE(boxes[0]->GetLabel("Message")->find("Anna (Laptop)"), std::string::npos);
            boxes[0]->PerformClose();
        }
    }
    history->SetAdministratorCheck(nullptr);
}

}  // namespace
}  // namespace klgui
