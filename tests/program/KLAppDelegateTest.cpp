#include "program/KLAppDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "gui/edition/mainwindow/MainWindowPHController.h"
#include "platform/application/loop/Application.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/app/support/ProcessSetup.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/support/SettingsTestHome.h"

namespace
{

class ScriptedHandler : public IShutdownConfirmationHandler
{
public:
    ScriptedHandler(bool needs, bool agrees) : m_needs(needs), m_agrees(agrees) {}
    bool NeedsConfirmation() override { return m_needs; }
    bool AskForConfirmation() override
    {
        ++asked;
        return m_agrees;
    }
    int asked = 0;

private:
    bool m_needs;
    bool m_agrees;
};

class KLAppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override { klplatform::Application::Instance().SetDockBadge(""); }
    void TearDown() override
    {
        klplatform::Application::Instance().Deactivate();
        klplatform::Application::Instance().SetDockBadge("");
    }

    kltest::SettingsTestHome m_home;
    KLAppDelegate m_delegate;
};

TEST_F(KLAppDelegateTest, ConfirmationIsAskedOnceAndADeclineEndsTheWalk)
{
    auto skipped = std::make_shared<ScriptedHandler>(false, false);
    auto agreeing = std::make_shared<ScriptedHandler>(true, true);
    m_delegate.RegisterShutdownConfirmationHandler(nullptr);
    m_delegate.RegisterShutdownConfirmationHandler(skipped);
    m_delegate.RegisterShutdownConfirmationHandler(agreeing);
    EXPECT_TRUE(m_delegate.ShouldTerminate());
    EXPECT_TRUE(m_delegate.ShouldTerminate());
    EXPECT_EQ(skipped->asked, 0);
    EXPECT_EQ(agreeing->asked, 1);
}

TEST_F(KLAppDelegateTest, ExitWithADecliningHandlerKeepsTheProgramRunning)
{
    auto declining = std::make_shared<ScriptedHandler>(true, false);
    m_delegate.RegisterShutdownConfirmationHandler(declining);
    m_delegate.ExitKolmarinth();
    EXPECT_FALSE(m_delegate.IsTerminating());
    EXPECT_TRUE(m_delegate.ShouldAskUserForConfirmation());

    // A signal's termination request turns the question off.
    m_delegate.SetShutdownWithoutConfirmation(true);
    EXPECT_TRUE(m_delegate.ShouldTerminate());
    EXPECT_EQ(declining->asked, 1);
}

// Stands in for the application's delegate during a termination request:
// asks the real delegate whether to terminate and records the answer, but
// always cancels, so that the process's application object stays usable.
class TerminationProbe : public klplatform::ApplicationDelegate
{
public:
    explicit TerminationProbe(KLAppDelegate& delegate) : m_delegate(delegate) {}
    void ApplicationWillFinishLaunching() override {}
    void ApplicationDidFinishLaunching() override {}
    TerminateReply ApplicationShouldTerminate() override
    {
        answers.push_back(m_delegate.ShouldTerminate());
        klplatform::MainLoop::Instance().Stop(0);
        return TerminateReply::Cancel;
    }
    void ApplicationWillTerminate() override {}

    std::vector<bool> answers;

private:
    KLAppDelegate& m_delegate;
};

TEST_F(KLAppDelegateTest, QuittingWithoutConfirmationAsksNoHandler)
{
    auto declining = std::make_shared<ScriptedHandler>(true, false);
    m_delegate.RegisterShutdownConfirmationHandler(declining);
    kltest::MainWindowFixture mainWindow(false);
    // The hooks the delegate installs with its main window.
    SetMainWindowDelegateHooks({nullptr, nullptr, [this](bool withoutConfirmation) {
                                    m_delegate.SetShutdownWithoutConfirmation(withoutConfirmation);
                                }});
    TerminationProbe probe(m_delegate);
    auto& application = klplatform::Application::Instance();
    klplatform::ApplicationDelegate* const before = application.GetDelegate();
    application.SetDelegate(&probe);

    mainWindow.m_mainWindow->QuitWithoutConfirmation();
    // Ends the run should the request never reach the probe.
    klplatform::MainLoop::Instance().PostDelayed(std::chrono::seconds(10),
                                                 [] { klplatform::MainLoop::Instance().Stop(1); });
    klplatform::MainLoop::Instance().Run();
    application.SetDelegate(before);
    SetMainWindowDelegateHooks({});

    EXPECT_EQ(std::vector<bool>{true}, probe.answers);
    EXPECT_EQ(0, declining->asked);
    EXPECT_FALSE(m_delegate.ShouldAskUserForConfirmation());
}

TEST_F(KLAppDelegateTest, ChatMessagesRaiseTheBadgeWhileInactiveAndActivationClearsIt)
{
    klplatform::Application& application = klplatform::Application::Instance();
    application.SetDelegate(&m_delegate);
    m_delegate.ChatMessageReceived(true);
    m_delegate.ChatMessageReceived(false);  // the sender asked not to notify
    m_delegate.ChatMessageReceived(true);
    EXPECT_EQ(application.GetDockBadge(), "2");

    application.SetDockBadge("not a number");
    m_delegate.ChatMessageReceived(true);
    EXPECT_EQ(application.GetDockBadge(), "1");

    application.Activate();
    EXPECT_EQ(application.GetDockBadge(), "");
    m_delegate.ChatMessageReceived(true);
    EXPECT_EQ(application.GetDockBadge(), "");
    application.SetDelegate(nullptr);
}

// Quitting for a log-out ends an agent at once; a normal instance goes
// through its shutdown (which asks for termination). The terminations it
// asks for stay posted to the process's main loop: run by a later test's
// loop, they would end that loop and leave the application terminated for
// every test after it. So the cases run in a process of their own (below).
void QuitForEachReason()
{
    kltest::SettingsTestHome home;
    kltest::ProcessSetup process;
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        const char* reason;
        bool throughShutdown;
    };
    const std::vector<Case> cases = {
        {"normal, log-out", {}, "rlgo", true},
        {"agent, log-out", {"-RunAsAgent", "YES"}, "rlgo", false},
        {"agent, quit all", {"-RunAsAgent", "YES"}, "quia", false},
    };
    for (const Case& c : cases)
    {
        process.SetArguments(c.arguments);
        KLAppDelegate delegate;
        delegate.ApplicationReceivedQuitAppleEvent(c.reason);
        EXPECT_EQ(delegate.IsTerminating(), c.throughShutdown) << c.name;
    }
}

TEST(KLAppDelegateQuitEventTest, LogOutEndsAnAgentAtOnceAndANormalInstanceThroughShutdown)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its failures as they happen and exits with 1 after
    // any of them.
    EXPECT_EXIT(
        {
            QuitForEachReason();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The user defaults over the user settings of a home of the test's own,
// as the start-up links them, unlinked again at the end.
struct UserDefaultsOverSettings
{
    UserDefaultsOverSettings() : settings(klgui::CreateUserSettingsGUI().first)
    {
        klshared::SetUserSettings(settings);
        ::KLUserDefaults::SetUserSettingsResolverFactory(
            [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
        ::KLUserDefaults::ResetKLUserDefaults();
    }
    ~UserDefaultsOverSettings()
    {
        ::KLUserDefaults::ResetKLUserDefaults();
        ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }
    UserDefaultsOverSettings(const UserDefaultsOverSettings&) = delete;
    UserDefaultsOverSettings& operator=(const UserDefaultsOverSettings&) = delete;

    kltest::SettingsTestHome home;
    std::shared_ptr<klgui::UserSettingsGUI> settings;
};

// An agent shows its main window at launch only when asked to, and only
// once; a normal instance always shows it.
TEST(KLAppDelegateMainWindowTest, AnAgentShowsItOnlyWhenAskedAndOnlyOnce)
{
    UserDefaultsOverSettings defaults;
    const auto& settings = defaults.settings;
    kltest::ProcessSetup process;
    const std::wstring key = L"ShowMainWindowDuringNextStartup";

    struct Case
    {
        const char* name;
        bool agent;
        bool asked;
        bool shown;
    };
    for (const Case& c :
         {Case{"agent, not asked", true, false, false}, Case{"agent, asked", true, true, true},
          Case{"normal, not asked", false, false, true}})
    {
        process.SetArguments(c.agent ? std::vector<std::string>{"-RunAsAgent", "YES"}
                                     : std::vector<std::string>{});
        settings->SetProperty(key, c.asked, false, klhelper::ChangedByUser);
        KLAppDelegate delegate;
        auto controller = std::make_shared<MainWindowPHController>(nullptr);
        delegate.SetMainWindowController(controller);
        delegate.ShowMainWindowAtLaunch();
        EXPECT_EQ(controller->IsVisible(), c.shown) << c.name;
        EXPECT_FALSE(settings->GetBool(key)) << c.name;
    }
}

// This program makes no menu-bar item; one that is set takes the images of
// the monochrome choice, again whenever the choice changes.
TEST(KLAppDelegateMenuBarItemTest, ItsImagesFollowTheMonochromeChoiceWhileItRuns)
{
    UserDefaultsOverSettings userDefaults;
    {
        KLAppDelegate delegate;
        delegate.AwakeFromNib();
        EXPECT_FALSE(delegate.IsStatusItemVisible());
        EXPECT_TRUE(klplatform::StatusItem::All().empty());

        const auto item = klplatform::StatusItem::Create();
        delegate.SetStatusIcon(item);
        EXPECT_TRUE(delegate.IsStatusItemVisible());
        // A run to the stop posted last: work that earlier tests left queued
        // (a stop among it) goes first; each step's images then arrive
        // through the main loop before the stop posted after them.
        const auto runToStop = []
        {
            klplatform::MainLoop::Instance().Post([] { klplatform::MainLoop::Instance().Stop(0); });
            klplatform::MainLoop::Instance().Run();
        };
        runToStop();
        const auto imagesAfter = [&item, &runToStop](const std::function<void()>& step)
        {
            step();
            runToStop();
            const klplatform::StatusItemState state = item->GetState();
            return state.image + "|" + state.alternateImage + (state.templateImage ? "|T" : "|-");
        };
        EXPECT_EQ(imagesAfter([&delegate] { delegate.UpdateMenuBarItemImage(); }),
                  "menubar_color_legacy|menubar_color_legacy|-");
        const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
        EXPECT_EQ(imagesAfter([&defaults] { defaults->SetBool(true, L"MonochromeIcon"); }),
                  "menubar_monochrome||T");
        EXPECT_EQ(imagesAfter([&defaults] { defaults->SetBool(false, L"MonochromeIcon"); }),
                  "menubar_color_legacy|menubar_color_legacy|-");

        // Let go, the item no longer follows.
        delegate.SetStatusIcon(nullptr);
        EXPECT_EQ(imagesAfter([&defaults] { defaults->SetBool(true, L"MonochromeIcon"); }),
                  "menubar_color_legacy|menubar_color_legacy|-");
    }
}

}  // namespace
