#include "gui/mainwindow/ipc/IpcControlCommandDispatcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app/text/TranslateStringID.h"
#include "core/bytes/PropertyValue.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsCommand.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/ipc/RecordingIpcHandler.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
namespace quickaccess = klhelper::ipccontrol::quickaccess;
namespace quickbox = klhelper::ipccontrol::quickaccess::box;

// Records what the dispatcher does to the process; main-thread work runs
// inline.
struct ShellRecord
{
    std::vector<std::pair<BCommand, std::uint32_t>> sent;
    std::vector<QuickAccessBox> shown;
    int modalResult = 0;
    bool agent = true;
    bool linked = true;
    std::vector<std::string> done;
    std::optional<klplatform::HelperArgumentFlags> helper;
    std::shared_ptr<UserSettingsGUI> settings;

    IpcControlCommandDispatcher::Actions Actions()
    {
        IpcControlCommandDispatcher::Actions actions;
        actions.settings = [this] { return settings; };
        actions.send = [this](const BCommand& command, std::uint32_t mask)
        {
            sent.emplace_back(command, mask);
            return true;
        };
        actions.linkAvailable = [this] { return linked; };
        actions.postToMainThread = [](std::function<void()> work) { work(); };
        actions.ownAccountID = [] { return 77u; };
        actions.showQuickAccessBox = [this](const QuickAccessBox& box)
        {
            shown.push_back(box);
            return modalResult;
        };
        actions.isRunningAsAgent = [this] { return agent; };
        actions.ownUserID = [] { return 501u; };
        actions.unloadLaunchAgents = [this] { done.push_back("unload agents"); };
        actions.quitWithoutConfirmation = [this] { done.push_back("quit"); };
        actions.launchHelper = [this](const klplatform::HelperArgumentFlags& arguments)
        { helper = arguments; };
        actions.isEditionUnattended = [] { return true; };
        return actions;
    }
};

std::shared_ptr<BCommand> Control(std::uint8_t type)
{
    auto command = std::make_shared<BCommand>(type, 1, nullptr);
    command->AddParamUInt(BCommand::kParamCommandId, 4242);
    return command;
}

TEST(IpcControlCommandDispatcherTest, ASettingTheInterfaceKeepsIsSentBack)
{
    kltest::SettingsTestHome home;
    ShellRecord shell;
    shell.settings = CreateUserSettingsGUI().first;
    IpcControlCommandDispatcher dispatcher(shell.Actions());
    shell.settings->SetProperty(L"CPMPassword", std::wstring(L"mine"), true,
                                klhelper::ChangedByUser);

    // A predefined password of the interface's own stays and goes back.
    auto offered = std::make_shared<BCommand>(
        klhelper::BuildSettingsCommand(L"CPMPassword", std::wstring(L"theirs")));
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(offered));
    EXPECT_EQ(shell.settings->GetString(L"CPMPassword"), L"mine");
    ASSERT_EQ(shell.sent.size(), 1u);
    EXPECT_EQ(shell.sent[0].second, 1u);
    EXPECT_EQ(shell.sent[0].first.GetCommandType(), 3);
    EXPECT_EQ(
        shell.sent[0].first.GetParamString(klhelper::SettingsCommandFormat::kKeyParameter).second,
        L"CPMPassword");
    EXPECT_TRUE(shell.sent[0]
                    .first
                    .GetParamAny(klhelper::SettingsCommandFormat::kValueParameter,
                                 klhelper::SettingsCommandFormat::kValueDescriptorParameter)
                    .second == klhelper::PropertyValue(std::wstring(L"mine")));

    // Any other setting is taken over, nothing is sent.
    shell.sent.clear();
    auto other =
        std::make_shared<BCommand>(klhelper::BuildSettingsCommand(L"MsgBoxDefaultTimeout", 12));
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(other));
    EXPECT_EQ(shell.settings->GetInt(L"MsgBoxDefaultTimeout"), 12);
    EXPECT_TRUE(shell.sent.empty());
}

TEST(IpcControlCommandDispatcherTest, QuickAccessRequestsAreAnsweredToTheDesktop)
{
    kltest::SettingsTestHome home;
    BCommand boxFields;
    const std::uint8_t image[] = {1, 2, 3};
    boxFields.AddParam(quickbox::kImageAddress, image, sizeof image);
    boxFields.AddParam(quickbox::kReplacement, std::wstring(L"partner"));
    boxFields.AddParam(quickbox::kMessage, std::wstring(L"Allow access?"));
    boxFields.AddParam(quickbox::kTitle, std::wstring(L"Quick access"));
    boxFields.AddParamUInt(quickbox::kSound, 3);
    boxFields.AddParamUInt(quickbox::kAccountId, 1234);
    struct Case
    {
        const char* name;
        std::uint32_t meantFor;
        bool readable;
        int modalResult;
        bool shown;
        std::uint32_t answer;
    };
    const Case cases[] = {
        {"for whoever is signed in, allowed", 0, true, 0, true, 1},
        {"for the own account, cancelled", 77, true, 1, true, 2},
        {"for another account", 5, true, 0, false, 0},
        {"a box that does not read", 0, false, 0, false, 2},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ShellRecord shell;
        shell.settings = CreateUserSettingsGUI().first;
        shell.settings->SetProperty(L"MsgBoxDefaultTimeout", 45, true, klhelper::ChangedByUser);
        shell.modalResult = test.modalResult;
        IpcControlCommandDispatcher dispatcher(shell.Actions());
        auto request = Control(26);
        request->AddParamUInt(quickaccess::kAccount, test.meantFor);
        if (test.readable)
        {
            request->AddParam(quickaccess::kBox, boxFields.Serialize());
        }
        else
        {
            const std::uint8_t garbage[] = {0x04, 0x02, 0x01};
            request->AddParam(quickaccess::kBox, garbage, sizeof garbage);
        }
        EXPECT_TRUE(dispatcher.DispatchCommandInternal(request));
        ASSERT_EQ(shell.sent.size(), 1u);
        const auto& [reply, mask] = shell.sent[0];
        EXPECT_EQ(mask, 4u);
        EXPECT_EQ(reply.GetCommandType(), 26);
        EXPECT_EQ(reply.GetParamUInt(250).second, 4242u);
        EXPECT_EQ(reply.GetParamUInt(quickaccess::kAnswer).second, test.answer);
        ASSERT_EQ(shell.shown.size(), test.shown ? 1u : 0u);
        if (test.shown)
        {
            const QuickAccessBox& box = shell.shown[0];
            EXPECT_EQ(box.title, L"Quick access");
            EXPECT_EQ(box.message, L"Allow access?");
            EXPECT_EQ(box.accountID, 1234u);
            EXPECT_EQ(box.sound, 3u);
            EXPECT_EQ(box.imageAddress.Length(), 3u);
            EXPECT_EQ(box.replacements, (std::vector<std::wstring>{L"1234", L"partner"}));
            EXPECT_EQ(box.countdownSeconds, 45);
        }
    }
}

// Without the link by the time the main thread comes to it, nobody could
// hear the answer: the box is not shown.
TEST(IpcControlCommandDispatcherTest, AQuickAccessRequestAfterTheLinkWentShowsNothing)
{
    kltest::SettingsTestHome home;
    ShellRecord shell;
    shell.linked = false;
    IpcControlCommandDispatcher dispatcher(shell.Actions());
    auto request = Control(26);
    BCommand fields;
    fields.AddParam(quickbox::kTitle, std::wstring(L"Quick access"));
    request->AddParam(quickaccess::kBox, fields.Serialize());
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(request));
    EXPECT_TRUE(shell.shown.empty());
    EXPECT_TRUE(shell.sent.empty());
}

TEST(IpcControlCommandDispatcherTest, LeavingTheLoginSessionAndRestartingThroughTheHelper)
{
    struct Case
    {
        const char* name;
        bool agent;
        std::optional<std::uint32_t> user;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"an agent of the named user stays", true, 501u, {}},
        {"an agent of another user unloads", true, 502u, {"unload agents"}},
        {"an agent without a user named unloads", true, std::nullopt, {"unload agents"}},
        {"outside agent mode the application quits", false, 501u, {"quit"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        ShellRecord shell;
        shell.agent = test.agent;
        IpcControlCommandDispatcher dispatcher(shell.Actions());
        auto leave = Control(109);
        if (test.user)
        {
            leave->AddParamUInt(klhelper::ipccontrol::interfacenotice::kUserId, *test.user);
        }
        EXPECT_TRUE(dispatcher.DispatchCommandInternal(leave));
        EXPECT_EQ(shell.done, test.actions);
        EXPECT_TRUE(shell.sent.empty());
    }

    ShellRecord shell;
    IpcControlCommandDispatcher dispatcher(shell.Actions());
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(Control(110)));
    ASSERT_TRUE(shell.helper);
    EXPECT_TRUE(shell.helper->startAppAsProcess);
    EXPECT_TRUE(shell.helper->waitForServiceTermination);
    EXPECT_TRUE(shell.helper->host);
    EXPECT_FALSE(shell.helper->loadDaemon);
    EXPECT_FALSE(shell.helper->uninstall);
}

// The box the user sees: Allow and Cancel, the count-down on Cancel, so a
// request nobody answers is declined.
TEST(IpcControlCommandDispatcherTest, TheQuickAccessWindowDeclinesWhenItsCountDownRunsOut)
{
    const auto timers = std::make_shared<kltest::ManualTimerSource>();
    MessageBoxEnvironment::Set({nullptr, timers});
    const std::string allow = klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_ALLOW"));
    const std::string cancel = klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL"));
    struct Case
    {
        const char* name;
        std::string press;  // empty: let the count-down run out
        int result;
    };
    const Case cases[] = {
        {"allowed", allow, 0}, {"cancelled", cancel + " (5)", 1}, {"unanswered", "", 1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        QuickAccessBox record;
        record.title = L"Quick access";
        record.message = L"Let %1% in (%2%)?";
        record.accountID = 1234;
        record.replacements = {L"1234", L"partner"};
        record.countdownSeconds = 5;
        std::vector<int> results;
        const auto box = MakeQuickAccessMessageBox(record);
        box->ShowWithCallback([&results](int button, bool) { results.push_back(button); });
        const auto window = box->GetContent()->GetController()->GetWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->GetTitle(), "Quick access");
        EXPECT_EQ(box->GetContent()->GetReplacements(), record.replacements);
        // Printed from left to right, the default button rightmost; the
        // count-down titles its button.
        EXPECT_EQ(window->GetButtonTitles(), (std::vector<std::string>{cancel + " (5)", allow}));
        if (test.press.empty())
        {
            timers->Advance(std::chrono::seconds(6));
        }
        else
        {
            EXPECT_TRUE(window->Press(test.press));
        }
        EXPECT_EQ(results, std::vector<int>{test.result});
    }
    MessageBoxEnvironment::Set({});
}

// The desktop's request over the link, shown modally on the main thread and
// answered by the user or by the count-down of "MsgBoxDefaultTimeout".
TEST(IpcControlCommandDispatcherTest, TheDesktopHearsTheAnswerOfTheBoxShownOnTheMainThread)
{
    struct Case
    {
        const char* name;
        bool pressAllow;  // else the count-down runs out
        std::uint32_t answer;
    };
    for (const Case& test : {Case{"allowed", true, 1}, Case{"left to the count-down", false, 2}})
    {
        SCOPED_TRACE(test.name);
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        const auto timers = std::make_shared<kltest::ManualTimerSource>();
        MessageBoxEnvironment::Set({main.loop.get(), timers});
        // Everything else is the process's own: the settings, the main
        // thread and the window layer; the answer goes out on this link.
        IpcControlCommandDispatcher::Actions actions;
        actions.ownAccountID = [] { return 77u; };
        kltest::LinkedInterface* linked = nullptr;
        actions.linkAvailable = [&linked] { return linked != nullptr; };
        actions.send = [&linked](const BCommand& command, std::uint32_t mask)
        {
            linked->link->SendCommand(command, mask);
            return true;
        };
        kltest::LinkedInterface network(std::make_shared<IpcControlCommandDispatcher>(actions));
        linked = &network;
        network.settings->SetProperty(L"MsgBoxDefaultTimeout", 10, true, klhelper::ChangedByUser);
        klshared::SetUserSettings(network.settings);

        BCommand fields;
        fields.AddParam(quickbox::kMessage, std::wstring(L"Allow access?"));
        fields.AddParam(quickbox::kTitle, std::wstring(L"Quick access over the link"));
        BCommand request(26, 1, nullptr);
        request.AddParamUInt(BCommand::kParamCommandId, 9001);
        request.AddParamUInt(quickaccess::kAccount, 77);
        request.AddParam(quickaccess::kBox, fields.Serialize());

        // The user, on a thread of its own: acts once the box is on screen.
        std::thread user(
            [&]
            {
                const bool shown = kltest::WaitUntil(
                    []
                    {
                        const auto box =
                            klplatform::HeadlessWindow::Find("Quick access over the link");
                        return box && box->IsVisible();
                    });
                main.loop->Post(
                    [&, shown]
                    {
                        const auto box =
                            klplatform::HeadlessWindow::Find("Quick access over the link");
                        if (!shown || !box)
                        {
                            main.loop->Stop(1);
                            return;
                        }
                        if (test.pressAllow)
                        {
                            box->Press(klhelper::WStringToUtf8(TranslateStringID(L"IDS_FT_ALLOW")));
                        }
                        else
                        {
                            timers->Advance(std::chrono::seconds(11));
                        }
                    });
                // The answer arrives on the I/O worker: wake the main loop
                // so that it sees it.
                kltest::WaitUntil([&network] { return !network.Sent(26).empty(); });
                main.loop->Post([] {});
            });
        main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
        const int status = main.RunWith(
            [&]
            {
                network.Send(request);
                main.loop->RunUntil([&] { return !network.Sent(26).empty(); });
                main.loop->Stop(0);
            });
        user.join();
        EXPECT_EQ(status, 0);
        const auto answers = network.Sent(26);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].GetParamUInt(BCommand::kParamRequestId).second, 9001u);
        EXPECT_EQ(answers[0].GetParamUInt(quickaccess::kAnswer).second, test.answer);
        EXPECT_EQ(answers[0].GetParamUInt(klhelper::ipclink::ParamTargetMask).second, 4u);
        klshared::SetUserSettings(nullptr);
        MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
    }
}

// Every other type is the registered handlers' business.
TEST(IpcControlCommandDispatcherTest, OtherTypesGoToTheRegisteredHandlers)
{
    ShellRecord shell;
    IpcControlCommandDispatcher dispatcher(shell.Actions());
    EXPECT_FALSE(dispatcher.DispatchCommandInternal(Control(42)));
    auto handler = std::make_shared<kltest::RecordingIpcHandler>(
        klinterprocessbase::CommandMap{}, [](const BCommand&) { return true; });
    dispatcher.AddHandlerForCommands({42, 109}, klinterprocessbase::IpcCommandHandle{4, handler});
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(Control(42)));
    // The types the dispatcher answers itself never reach a handler.
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(Control(109)));
    ASSERT_EQ(handler->Received().size(), 1u);
    EXPECT_EQ(handler->Received()[0].GetCommandType(), 42);
}

}  // namespace
}  // namespace klgui
