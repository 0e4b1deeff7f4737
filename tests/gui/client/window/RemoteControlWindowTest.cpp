#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/screen/view/ClientViewTextInput.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientRemoteProperties.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/client/window/toolbar/ClientWindowToolbarController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuController.h"
#include "gui/client/window/toolbar/ClientWindowToolbarMenuProperties.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/controls/KLSegmentedControl.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/ToolProperties.h"
#include "ipc/desktop/input/InputRecorder.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/IEventHandler.h"
#include "session/channel/CPseudoSocket.h"
#include "session/media/SessionMedia.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWhiteboard.h"
#include "tests/support/gui/RecordingWidget.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using RemoteKeys = ClientRemoteProperties;
using MenuMark = klplatform::WindowMenuEntry::Mark;

constexpr std::uint32_t kWindowSession = 7560;
const klhelper::ParticipantIdentifier kWindowPartner(560, kWindowSession);

// The real stack of one outgoing session's remote-control window: tab,
// mediator, window controller, toolbar and menus, over a session whose
// partner is scripted. The test is the main thread.
class RemoteControlWindowTest : public kltest::ClientFixture
{
protected:
    RemoteControlWindowTest() : ClientFixture(kWindowSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        settings->SetProperty(L"MsgBoxDontShow\\MonitorSwitch", klhelper::PropertyValue(true), true,
                              klhelper::ChangedByLogic);
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kWindowPartner);
        client->EnsureRemoteDesktop(3, 1);
    }
    ~RemoteControlWindowTest() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    // The partner's display parameters: the bitmap, its real resolution
    // (0: the bitmap's), its monitors and the one shown.
    void ShowPartnerScreen(std::uint32_t width, std::uint32_t height, std::uint32_t realWidth = 0,
                           std::uint32_t realHeight = 0, std::uint32_t monitors = 1,
                           std::uint32_t monitor = 0)
    {
        auto parameters = kltest::PartnerCommand(1);
        parameters->AddParamUInt(0, width);
        parameters->AddParamUInt(1, height);
        parameters->AddParamUInt(2, 32);
        parameters->AddParamUInt(3, monitors);
        parameters->AddParamUInt(7, monitor);
        parameters->AddParamUInt(25, realWidth);
        parameters->AddParamUInt(26, realHeight);
        parameters->AddParamUInt(246, 3);
        client->Received_KLCommand(parameters);
    }

    std::shared_ptr<ClientTab> Tab() const
    {
        const auto desktop = client->FindRemoteDesktop(3);
        return std::dynamic_pointer_cast<ClientTab>(desktop ? desktop->GetClientTab() : nullptr);
    }
    std::shared_ptr<ClientWindowMediator> Mediator() const
    {
        const auto tab = Tab();
        return tab ? tab->GetMediator() : nullptr;
    }
    std::shared_ptr<ClientWindowController> Controller() const
    {
        const auto mediator = Mediator();
        return mediator ? mediator->GetClientWindowController() : nullptr;
    }
    std::shared_ptr<ClientWindowToolbarMenuController> Menus() const
    {
        const auto controller = Controller();
        const auto toolbar = controller ? controller->GetToolbarController() : nullptr;
        return toolbar ? toolbar->GetMenuController() : nullptr;
    }
    ClientRemoteProperties& Remote() const { return *Mediator()->GetClientRemoteProperties(); }
    ClientWindowToolbarMenuProperties& States() const { return *Menus()->GetProperties(); }

    // The session commands of that type sent since the last call.
    std::vector<BCommand> Sent(std::uint8_t type) { return TakeSentOf(type, 4); }

    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
};

TEST_F(RemoteControlWindowTest, ASessionEndingOnItsOwnThreadClosesItsWindowOnTheMainThread)
{
    // The session's end closes its tabs on the session's thread; the main
    // thread may be telling the window's toolbar a change meanwhile, so the
    // window closes there.
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    ShowPartnerScreen(640, 400);
    const auto window = Controller()->GetWindow();
    ASSERT_TRUE(window->IsVisible());
    const auto tab = Tab();
    std::thread([tab] { tab->Close(0); }).join();
    EXPECT_TRUE(window->IsVisible()) << "closed on the session's thread";
    EXPECT_EQ(main.RunWith([&main] { main.loop->Stop(0); }), 0);
    EXPECT_FALSE(window->IsVisible());
    SetMainThreadCall(nullptr);
}

TEST_F(RemoteControlWindowTest, TheWindowShowsWithTheFirstScreenSizeAndPrintsItsState)
{
    ASSERT_TRUE(Controller());
    const auto& window = Controller()->GetWindow();
    EXPECT_FALSE(window->IsVisible());
    ShowPartnerScreen(640, 400);
    ASSERT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetLabel("Screen"), "640 x 400, real 640 x 400, scaled to 640 x 400");
    EXPECT_EQ(window->GetLabel("Monitor"), "1 of 1");
    EXPECT_EQ(window->GetLabel("Input"), "allowed");
    EXPECT_EQ(window->GetLabel("Lock at end"), "off");
    std::vector<std::string> menus;
    for (const auto& menu : window->GetMenus())
    {
        menus.push_back(menu.title);
    }
    EXPECT_EQ(menus, (std::vector<std::string>{"Actions", "View", "Audio and video", "Extras",
                                               "File transfer", "Windows events"}));
    // The toolbar's line: the partner's ID, the close button, then the
    // middle group with Ctrl+Alt+Del (a partner at its login screen) and
    // the four menu buttons.
    const auto toolbar = Controller()->GetToolbarController()->GetToolbar();
    std::vector<std::string> items;
    for (const auto& item : toolbar->GetItems())
    {
        items.push_back(item->GetIdentifier());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"idlabel", "space1", "close", "FlexibleSpace",
                                               "ctrAltDel", "tools", "FlexibleSpace"}));

    // The partner scaling only its picture keeps the window as it is.
    ShowPartnerScreen(320, 200, 640, 400);
    EXPECT_EQ(window->GetLabel("Screen"), "320 x 200, real 640 x 400, scaled to 640 x 400");
    // Actual pixels.
    States().SetScaledScalingState(0);
    EXPECT_EQ(window->GetLabel("Screen"), "320 x 200, real 640 x 400, actual pixels");
}

TEST(ClientWindowGeometryTest, TheScreenFitsTheAvailableAreaWithItsAspectKept)
{
    struct Case
    {
        WindowSize original;
        WindowSize available;
        double factor;
    };
    const Case cases[] = {
        // The width rule: 1080 × 1440 is not above 1920 × 850.
        {{1920, 1080}, {1440, 850}, 0.75},
        // A smaller screen stays at one to one.
        {{1280, 800}, {1440, 850}, 1.0},
        // The height rule.
        {{1000, 1000}, {1440, 500}, 0.5},
        {{0, 0}, {1440, 850}, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.original.width << "x" << c.original.height);
        EXPECT_DOUBLE_EQ(ClientWindowBaseController::MaxScalingFactor(c.original, c.available),
                         c.factor);
    }
}

TEST_F(RemoteControlWindowTest, AFullHdScreenIsScaledToTheScreenAndClicksLandOnThePartnersPixels)
{
    // 1440 × 878 of visible screen, 40 of it the toolbar: 0.75.
    ShowPartnerScreen(1920, 1080);
    const auto& window = Controller()->GetWindow();
    EXPECT_EQ(window->GetLabel("Screen"), "1920 x 1080, real 1920 x 1080, scaled to 1440 x 810");
    Sent(4);
    // (300, 600) of the view from its bottom left is the partner's (400,
    // 1080 − 800 = 280) from its top left.
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("click " + std::to_string(window->GetNumber()) +
                                                    " 300 600"));
    std::vector<std::string> mouse;
    for (const BCommand& command : Sent(4))
    {
        mouse.push_back(klshared::InputRecorder::Describe(command).value_or("?"));
    }
    EXPECT_EQ(mouse,
              (std::vector<std::string>{"mouse 400,280 buttons=1", "mouse 400,280 buttons=0"}));
    // Outside the view (the toolbar's strip) nothing is sent.
    EXPECT_FALSE(Controller()->ClickAt(300, 820));
    EXPECT_TRUE(Sent(4).empty());

    // Raw mouse input comes at the partner's pixels already (the view that
    // scales maps its points back): it is not scaled a second time.
    klplatform::PointerInput press;
    press.kind = klplatform::PointerInput::Kind::Down;
    press.button = klplatform::PointerInput::kLeftButton;
    press.x = 400;
    press.y = 800;
    ASSERT_TRUE(window->SendPointerInput(press));
    klplatform::PointerInput outside = press;
    outside.x = 1920;
    EXPECT_FALSE(window->SendPointerInput(outside));
    mouse.clear();
    for (const BCommand& command : Sent(4))
    {
        mouse.push_back(klshared::InputRecorder::Describe(command).value_or("?"));
    }
    EXPECT_EQ(mouse, (std::vector<std::string>{"mouse 400,280 buttons=1"}));
}

// The window system reports a move with a button held; over the remote
// screen it is a drag with that button, which a whiteboard tool draws with
// (and which the partner hears with the button still down).
TEST_F(RemoteControlWindowTest, AMoveWithTheLeftButtonHeldDrawsTheWhiteboardsStroke)
{
    ShowPartnerScreen(640, 400);
    const auto& window = Controller()->GetWindow();
    const auto renderer = std::make_shared<kltest::RecordingCommandRenderer>();
    const auto strokes =
        std::make_shared<CRenderCommandGenerator>(std::weak_ptr<ICommandRenderer>(renderer));
    const ToolProperties pencil{Whiteboard::kPencil, 1, -1, -1, 5, -1, false};
    strokes->SetTool(Whiteboard::kPencil, &pencil);
    strokes->SetEnabled(true);
    client->SetWhiteboardStrokeGenerator(strokes);

    using Kind = klplatform::PointerInput::Kind;
    constexpr int kLeft = klplatform::PointerInput::kLeftButton;
    constexpr int kRight = klplatform::PointerInput::kRightButton;
    struct Step
    {
        Kind kind;
        int button;
        double x;
        double y;
    };
    // The view counts from its bottom left, the partner from its top left.
    const Step steps[] = {
        {Kind::Down, kLeft, 10, 390},  {Kind::Move, 0, 20, 380}, {Kind::Move, 0, 30, 370},
        {Kind::Up, kLeft, 40, 360},    {Kind::Move, 0, 50, 350},  // moves after the release
        {Kind::Down, kRight, 50, 350}, {Kind::Move, 0, 60, 340},  // a drag with the right
        {Kind::Up, kRight, 60, 340},
    };
    for (const Step& step : steps)
    {
        klplatform::PointerInput input;
        input.kind = step.kind;
        input.button = step.button;
        input.x = step.x;
        input.y = step.y;
        ASSERT_TRUE(window->SendPointerInput(input));
    }
    EXPECT_EQ(renderer->LineSegments(),
              (std::vector<std::string>{"1 10,10-20,20", "1 20,20-30,30", "2 30,30-40,40"}));
    client->SetWhiteboardStrokeGenerator(nullptr);
}

// The window as a desktop view draws it: the toolbar across the top, the
// partner's screen in the exact size the status line names below it, and
// the status bar along the bottom; none of them overlaps another, the
// screen grows with the window, and the status texts are views of the
// tree, not a record of labels.
TEST_F(RemoteControlWindowTest, TheScreenFillsTheWindowBetweenToolbarAndStatusBar)
{
    ShowPartnerScreen(640, 400);
    const auto& window = Controller()->GetWindow();
    const klplatform::WindowState state = window->GetState();
    EXPECT_TRUE(state.content.children.empty() || state.content.children.front().name != "Record")
        << "no labels of the record";
    const klplatform::ViewDescription* picture = nullptr;
    const klplatform::ViewDescription* toolbar = nullptr;
    const klplatform::ViewDescription* statusBar = nullptr;
    std::vector<std::string> statusNames;
    for (const auto& child : state.content.children)
    {
        if (child.kind == klplatform::ViewKind::Picture)
        {
            picture = &child;
        }
        else if (child.kind == klplatform::ViewKind::Toolbar)
        {
            toolbar = &child;
        }
        else if (child.kind == klplatform::ViewKind::Stack)
        {
            statusBar = &child;
            // The screen's size shows after its caption, as a record's row;
            // a state as a picture with its words as tool tip.
            const std::set<std::string> pictured = {"Monitor", "Cursor",    "Input",
                                                    "Quality", "Recording", "Lock at end"};
            for (const auto& text : child.children)
            {
                SCOPED_TRACE(text.name);
                if (pictured.count(text.name) != 0)
                {
                    EXPECT_EQ(text.kind, klplatform::ViewKind::Image);
                    EXPECT_FALSE(text.picture.normal.empty());
                    EXPECT_EQ(text.text, "");
                    EXPECT_EQ(text.toolTip.rfind(text.name + " ", 0), 0U) << text.toolTip;
                    EXPECT_GT(text.toolTip.size(), text.name.size() + 1);
                }
                else
                {
                    EXPECT_EQ(text.kind, klplatform::ViewKind::Row);
                    EXPECT_EQ(text.label, text.name);
                }
                statusNames.push_back(text.name);
            }
        }
    }
    ASSERT_TRUE(picture && picture->frame);
    ASSERT_TRUE(toolbar && toolbar->frame);
    ASSERT_TRUE(statusBar && statusBar->frame);
    EXPECT_EQ(statusNames, (std::vector<std::string>{"Screen", "Monitor", "Cursor", "Input",
                                                     "Quality", "Recording", "Lock at end"}));
    const klplatform::WindowFrame frame = window->GetFrame();
    EXPECT_EQ(statusBar->frame->y, 0);
    EXPECT_GT(statusBar->frame->height, 0);
    EXPECT_EQ(picture->frame->y, statusBar->frame->height);
    EXPECT_EQ(picture->frame->width, 640);
    EXPECT_EQ(picture->frame->height, 400);
    EXPECT_EQ(toolbar->frame->y, picture->frame->y + picture->frame->height);
    EXPECT_EQ(toolbar->frame->y + toolbar->frame->height, frame.height);
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(picture->autoresizingMask,
              klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
}

// The tags of the toolbar and of the menu entries that reach the window's
// dispatch.
TEST_F(RemoteControlWindowTest, ToolbarTagsReachTheirActions)
{
    ShowPartnerScreen(64, 64);
    for (const int tag : {23, 90})
    {
        SCOPED_TRACE(tag);
        Controller()->ToolbarClicked(tag);
        EXPECT_EQ(Sent(16).size(), 1u) << "Ctrl+Alt+Del";
    }
    Controller()->ToolbarClicked(22);
    ASSERT_EQ(Sent(22).size(), 1u) << "the request for remote control";
    // Tags without an action do nothing.
    Controller()->ToolbarClicked(777);
    EXPECT_TRUE(Sent(16).empty());
}

TEST_F(RemoteControlWindowTest, TheOtherRequestTagAsksForRemoteControlToo)
{
    ShowPartnerScreen(64, 64);
    Controller()->ToolbarClicked(50);
    EXPECT_EQ(Sent(22).size(), 1u);
}

TEST_F(RemoteControlWindowTest, TheNextMonitorWrapsToTheFirst)
{
    ShowPartnerScreen(64, 64, 0, 0, 2, 1);
    Sent(10);
    Controller()->ToolbarClicked(80);
    const auto switched = Sent(10);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].GetParamUInt(0).second, 0u);
    // The monitors submenu: all monitors, then both, the shown one ticked.
    const auto entries = Menus()->CreateMonitorMenu();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].enabled);
    EXPECT_EQ(entries[0].mark, MenuMark::Off);
    EXPECT_EQ(entries[3].title, "Monitor 2");
}

// The partner's monitor count reaches the View menu, the status bar and the
// choice of a monitor bounded: a partner claiming two billion monitors gets
// neither two billion menu entries nor choices past what the menu lists.
TEST_F(RemoteControlWindowTest, ThePartnersMonitorCountIsBoundedWhereTheWindowUsesIt)
{
    constexpr std::int32_t kMost = CClient::kMaxCountOfMonitors;
    const struct
    {
        std::uint32_t sent;
        std::int32_t shown;
    } cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {kMost, kMost},
        {kMost + 1, kMost},
        {2000000000, kMost},
        // Read as -1, as the count is signed for the partner.
        {UINT32_MAX, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sent) + " monitors sent");
        ShowPartnerScreen(64, 64, 0, 0, c.sent);
        EXPECT_EQ(Remote().GetInt(RemoteKeys::kCountOfMonitors), c.shown);
        // All monitors, a separator, then one entry per monitor.
        const auto entries = Menus()->CreateMonitorMenu();
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.shown) + 2);
        EXPECT_EQ(entries.back().title, "Monitor " + std::to_string(c.shown));
        EXPECT_EQ(Controller()->GetWindow()->GetLabel("Monitor"),
                  "1 of " + std::to_string(c.shown));
        const auto view = Mediator()->GetClientViewMediator();
        EXPECT_EQ(view->SetSelectedMonitor(c.shown - 1), c.shown > 1);
        EXPECT_FALSE(view->SetSelectedMonitor(c.shown));
        view->SetSelectedMonitor(0);
    }
}

// The session comment is offered only while the account takes comments;
// a change of the account reaches the open window.
TEST_F(RemoteControlWindowTest, TheCommentItemFollowsTheAccountsAnnouncedState)
{
    bool commentsTaken = false;
    ClientWindowToolbarMenuProperties::SetCommentAvailability([&] { return commentsTaken; });
    ShowPartnerScreen(64, 64);
    const auto items = [this]
    {
        std::vector<std::string> identifiers;
        for (const auto& item : Controller()->GetToolbarController()->GetToolbar()->GetItems())
        {
            identifiers.push_back(item->GetIdentifier());
        }
        return identifiers;
    };
    const auto hasComment = [&]
    {
        const auto all = items();
        return std::find(all.begin(), all.end(), "comment") != all.end();
    };
    EXPECT_FALSE(hasComment());

    commentsTaken = true;
    EXPECT_FALSE(hasComment()) << "nothing was announced yet";
    ClientWindowToolbarMenuProperties::AnnounceCommentAvailabilityChanged();
    EXPECT_TRUE(hasComment());

    commentsTaken = false;
    ClientWindowToolbarMenuProperties::AnnounceCommentAvailabilityChanged();
    EXPECT_FALSE(hasComment());
    ClientWindowToolbarMenuProperties::SetCommentAvailability(nullptr);
}

TEST_F(RemoteControlWindowTest, APartnerWithOneMonitorShowsNoMonitorItem)
{
    ShowPartnerScreen(64, 64);
    EXPECT_TRUE(States().IsMonitorsHidden());
    // A remote screen showing all monitors (-1) ticks the disabled entry.
    ASSERT_FALSE(Mediator()->GetClientViewMediator()->SetSelectedMonitor(-1));
    const auto entries = Menus()->CreateMonitorMenu();
    ASSERT_GE(entries.size(), 2u);
    EXPECT_FALSE(entries[0].enabled);
}

TEST_F(RemoteControlWindowTest, CtrlAltDelAndRequestRemoteControlFollowThePartner)
{
    ShowPartnerScreen(64, 64);
    struct Case
    {
        const char* what;
        bool loggedIn;
        bool locked;
        bool disabled;
        bool hidden;
    };
    const Case cases[] = {
        {"at the login screen", false, false, false, false},
        {"logged in and unlocked", true, false, false, true},
        {"locked", true, true, false, false},
        {"remote Ctrl+Alt+Del disabled", false, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Remote().SetBool(RemoteKeys::kRemoteUserLoggedIn, c.loggedIn);
        Remote().SetBool(RemoteKeys::kRemoteSessionLocked, c.locked);
        Remote().SetBool(RemoteKeys::kRemoteControlAltDeleteDisabled, c.disabled);
        EXPECT_EQ(States().IsCtlrAltDelHidden(), c.hidden);
        EXPECT_EQ(!Controller()->GetToolbarController()->FindToolbarItemInToolbarWithIdentifier(
                      "ctrAltDel"),
                  c.hidden);
    }

    Remote().SetBool(RemoteKeys::kRemoteAccessControlSupported, true);
    for (const auto& [access, hidden] : {std::pair<int, bool>{1, false}, {0, true}, {2, true}})
    {
        SCOPED_TRACE(access);
        klclientbase::RCAccessControl record(klclientbase::RCAccessControl::kCustomProfile);
        record.SetRemoteControl(static_cast<klclientbase::RCAccessValue>(access));
        Remote().SetAccessControl(record);
        EXPECT_EQ(States().IsRequestRemoteControlHidden(), hidden);
    }
}

TEST_F(RemoteControlWindowTest, AMacPartnerAndTheWindowsEventsSetTheMenuStates)
{
    ShowPartnerScreen(64, 64);
    Remote().SetInt(RemoteKeys::kRemoteOperatingSystem, 4096);
    Remote().SetInt(RemoteKeys::kRemotePartnerInputState, 1);
    EXPECT_EQ(States().CtrlAltDeleteTitle(), L"Force quit");
    EXPECT_EQ(States().SendKeyCombinationsState(), 1);
    EXPECT_FALSE(States().IsSendKeyCombinationsEnabled());
    EXPECT_FALSE(States().IsDisableRemoteInputEnabled());
    EXPECT_FALSE(States().IsShowBlackScreenEnabled());
    Remote().SetInt(RemoteKeys::kRemoteOperatingSystem, 10);
    EXPECT_EQ(States().CtrlAltDeleteTitle(), L"Send Ctrl+Alt+Del");
    Remote().SetAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile));
    EXPECT_TRUE(States().IsShowBlackScreenEnabled());
    EXPECT_TRUE(States().IsDisableRemoteInputEnabled());

    Remote().SetInt(RemoteKeys::kRemoteWinEventUIControlEvents, 8);
    EXPECT_TRUE(States().IsWinEventUIEnabled());
    EXPECT_TRUE(States().IsWinEventUIAppsbarEnabled());
    EXPECT_TRUE(States().IsWinEventUICharmbarEnabled());
    EXPECT_FALSE(States().IsWinEventUIStartmenuCenterEnabled());
    EXPECT_FALSE(States().IsWinEventUISwitchappEnabled());
    EXPECT_FALSE(States().IsWinEventUISnapEnabled());
    EXPECT_FALSE(States().IsWinEventUIMoveMenuEnabled());
    EXPECT_FALSE(States().IsWinUIEventHidden());
    std::string why;
    EXPECT_TRUE(Controller()->GetWindow()->ChooseMenuEntry({"Windows events", "Charm bar"}, why))
        << why;
    const auto events = Sent(78);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].GetParamUInt(1).second, 8u);
    EXPECT_FALSE(Controller()->GetWindow()->ChooseMenuEntry({"Windows events", "Snap"}, why));
}

// A Mac partner that tells the state of its local input (a desktop process
// that shares an X display) can switch it: the Actions menu offers both
// switches, the black screen once the input is off; one that does not
// tell offers neither.
TEST_F(RemoteControlWindowTest, AMacPartnerThatTellsItsInputStateOffersTheInputSwitches)
{
    ShowPartnerScreen(64, 64);
    Remote().SetInt(RemoteKeys::kRemoteOperatingSystem, 4096);
    Remote().SetAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile));
    EXPECT_FALSE(States().IsDisableRemoteInputEnabled());
    Remote().SetBool(RemoteKeys::kRemotePartnerInputSwitchable, true);
    EXPECT_TRUE(States().IsDisableRemoteInputEnabled());
    EXPECT_FALSE(States().IsShowBlackScreenEnabled());
    Remote().SetInt(RemoteKeys::kRemotePartnerInputState, 1);
    EXPECT_TRUE(States().IsShowBlackScreenEnabled());
    Remote().SetBool(RemoteKeys::kRemotePartnerInputSwitchable, false);
    EXPECT_FALSE(States().IsDisableRemoteInputEnabled());
    EXPECT_FALSE(States().IsShowBlackScreenEnabled());
}

TEST_F(RemoteControlWindowTest, ComputerSoundSwitchesTheSessionsRemoteAudioReceiver)
{
    const auto receiver = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
    client->SetRemoteAudioReceiver(receiver);
    ShowPartnerScreen(64, 64);
    Remote().SetAccessControl(
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kFullAccessProfile));
    // A partner that does not send its sound: the entry says why it cannot act.
    std::string refused;
    EXPECT_FALSE(
        Controller()->GetWindow()->ChooseMenuEntry({"Audio and video", "Computer sound"}, refused));
    EXPECT_NE(refused.find("the partner does not send its computer's sound"), std::string::npos)
        << refused;
    EXPECT_FALSE(receiver->enabled);
    Remote().SetBool(RemoteKeys::kRemoteAudioSupported, true);
    ASSERT_TRUE(States().IsRemoteAudioEnabled());
    EXPECT_EQ(States().RemoteAudioState(), 0);

    std::string why;
    ASSERT_TRUE(
        Controller()->GetWindow()->ChooseMenuEntry({"Audio and video", "Computer sound"}, why))
        << why;
    EXPECT_TRUE(receiver->enabled);
    EXPECT_EQ(States().RemoteAudioState(), 1);
    EXPECT_TRUE(client->IsRemoteAudioEnabled());

    ASSERT_TRUE(
        Controller()->GetWindow()->ChooseMenuEntry({"Audio and video", "Computer sound"}, why))
        << why;
    EXPECT_FALSE(receiver->enabled);
    EXPECT_EQ(States().RemoteAudioState(), 0);
    EXPECT_FALSE(client->IsRemoteAudioEnabled());
}

TEST_F(RemoteControlWindowTest, TheRecorderStatesEnableItsEntries)
{
    ShowPartnerScreen(64, 64);
    struct Case
    {
        int state;
        bool start;
        bool pause;
        bool stop;
    };
    const Case cases[] = {{1, false, true, true},
                          {2, true, false, true},
                          {4, false, false, false},
                          {3, true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetUInt(klshared::PROPERTY_SESSION_ID, kWindowSession);
        properties->SetUInt(klshared::PROPERTY_SESSION_RECORDER_STATE,
                            static_cast<std::uint32_t>(c.state));
        Tab()->HandleEvent(klshared::EVENT_SESSION_RECORDER_STATE_CHANGED, properties);
        States().SessionRecorderStateChanged(kWindowSession, c.state);
        EXPECT_EQ(States().IsSessionRecorderStartEnabled(), c.start);
        EXPECT_EQ(States().IsSessionRecorderPauseEnabled(), c.pause);
        EXPECT_EQ(States().IsSessionRecorderStopEnabled(), c.stop);
    }
    EXPECT_EQ(Controller()->GetWindow()->GetLabel("Recording"), "off");
    // Another session's recorder changes nothing.
    States().SessionRecorderStateChanged(kWindowSession + 1, 1);
    EXPECT_TRUE(States().IsSessionRecorderStartEnabled());
    settings->SetProperty(L"DeactivateSessionRecorderAndPlayer", klhelper::PropertyValue(true),
                          true, klhelper::ChangedByLogic);
    States().SetSessionRecorderState(3);
    EXPECT_FALSE(States().IsSessionRecorderStartEnabled());
}

// The entries whose feature this version lacks are shown unavailable with
// the reason, also where the partner's recorder states would enable them;
// choosing one answers the reason and opens nothing.
TEST_F(RemoteControlWindowTest, EntriesWithoutTheirFeatureAnswerWhyWhenChosen)
{
    ShowPartnerScreen(64, 64);
    States().SessionRecorderStateChanged(kWindowSession, 2);
    const auto& window = Controller()->GetWindow();
    const std::string av = ClientWindowToolbarMenuController::MenuText(
        ClientWindowToolbarMenuController::kAudioVideoMenu);
    const std::string noRecorder = "this version cannot record outgoing sessions yet";
    const struct
    {
        std::string menu;
        std::string entry;
        std::string reason;
    } cases[] = {
        {av, "Start recording", noRecorder},
        {av, "Pause recording", noRecorder},
        {av, "Stop recording", noRecorder},
    };
    const std::size_t windows = klplatform::HeadlessWindow::All().size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        std::string printed;
        for (const auto& [label, value] : klplatform::MenuPrintedLines(window->GetMenus()))
        {
            printed += label == "Menu " + c.menu ? value : "";
        }
        EXPECT_NE(printed.find("[" + c.entry + " (unavailable: " + c.reason + ")]"),
                  std::string::npos)
            << printed;
        std::string why;
        EXPECT_FALSE(window->ChooseMenuEntry({c.menu, c.entry}, why));
        EXPECT_EQ(why, c.menu + " > " + c.entry + " is unavailable: " + c.reason);
    }
    EXPECT_EQ(klplatform::HeadlessWindow::All().size(), windows) << "no sheet, no widget";
    EXPECT_EQ(window->GetLabel("Recording"), "off");
}

// Each widget entry opens the session's widget of its type through the
// widget manager: made on the first choice, the same one shown again on the
// next.
TEST_F(RemoteControlWindowTest, WidgetEntriesOpenTheSessionsWidgetOfTheirType)
{
    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
    ShowPartnerScreen(64, 64);
    const auto& window = Controller()->GetWindow();
    const std::string av = ClientWindowToolbarMenuController::MenuText(
        ClientWindowToolbarMenuController::kAudioVideoMenu);
    const struct
    {
        std::string menu;
        std::string entry;
        WidgetType type;
    } cases[] = {
        {av, "Chat", kWidgetTypeChat},
        {av, "Audio conference", kWidgetTypeAudioConference},
        {av, "Video", kWidgetTypeVideo},
        {ClientWindowToolbarMenuController::MenuText(ClientWindowToolbarMenuController::kFileMenu),
         "File box", kWidgetTypeFileShare},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        std::string printed;
        for (const auto& [label, value] : klplatform::MenuPrintedLines(window->GetMenus()))
        {
            printed += label == "Menu " + c.menu ? value : "";
        }
        EXPECT_EQ(printed.find(c.entry + " (unavailable"), std::string::npos) << printed;
        const std::size_t made = factory.MadeCount();
        std::string why;
        ASSERT_TRUE(window->ChooseMenuEntry({c.menu, c.entry}, why)) << why;
        ASSERT_EQ(factory.MadeCount(), made + 1);
        const auto widget = factory.Last();
        ASSERT_TRUE(widget);
        EXPECT_EQ(widget->GetType(), c.type);
        EXPECT_EQ(CWidgetManager::GetInstance()->GetWidget(c.type, client), widget);

        ASSERT_TRUE(window->ChooseMenuEntry({c.menu, c.entry}, why)) << why;
        EXPECT_EQ(factory.MadeCount(), made + 1) << "shown again, not made twice";
    }
    CWidgetManager::ReleaseInstance();
}

// The program's English table with every text between marks, as the
// table of the run while it lasts: a text shown bare is no text of the
// table.
class MarkedTexts
{
public:
    static constexpr const char* kOpen = "[[";
    static constexpr const char* kClose = "]]";

    MarkedTexts()
    {
        const char* before = std::getenv("KL_RESOURCES_DIR");
        m_before = before ? std::optional<std::string>(before) : std::nullopt;
        std::ifstream source(std::string(KL_SOURCE_RESOURCES_DIR) +
                             "/en.lproj/Localizable.strings");
        std::filesystem::create_directories(m_folder.Path() + "/en.lproj");
        std::ofstream marked(m_folder.Path() + "/en.lproj/Localizable.strings");
        const std::regex entry(R"re(^(\s*"IDS_[^"]*"\s*=\s*")(.*)(";\s*)$)re");
        for (std::string line; std::getline(source, line);)
        {
            marked << std::regex_replace(line, entry,
                                         std::string("$1") + kOpen + "$2" + kClose + "$3")
                   << "\n";
        }
        marked.close();
        setenv("KL_RESOURCES_DIR", m_folder.Path().c_str(), 1);
        ResetTranslationStateForTesting();
    }
    ~MarkedTexts()
    {
        if (m_before)
        {
            setenv("KL_RESOURCES_DIR", m_before->c_str(), 1);
        }
        else
        {
            unsetenv("KL_RESOURCES_DIR");
        }
        ResetTranslationStateForTesting();
    }
    MarkedTexts(const MarkedTexts&) = delete;
    MarkedTexts& operator=(const MarkedTexts&) = delete;

    static bool IsMarked(const std::string& text)
    {
        return text.rfind(kOpen, 0) == 0 && text.size() >= 4 &&
               text.compare(text.size() - 2, 2, kClose) == 0;
    }

private:
    kltest::TempDir m_folder;
    std::optional<std::string> m_before;
};

// The menus' titles, their entries and why a disabled or unavailable entry
// does nothing are the program's texts, as the other windows' are: with
// every text of the table marked, each shows marked. The monitors' and the
// resolutions' names are the partner's, a separator is no text.
TEST_F(RemoteControlWindowTest, TheMenusTitlesEntriesAndReasonsAreTheProgramsTexts)
{
    ShowPartnerScreen(64, 64);
    States().SessionRecorderStateChanged(kWindowSession, 2);
    const MarkedTexts marked;
    const ClientWindowToolbarMenuController menus(Mediator(), Controller());
    std::size_t reasons = 0;
    std::function<void(const std::string&, const std::vector<klplatform::WindowMenuEntry>&, bool)>
        check = [&](const std::string& path,
                    const std::vector<klplatform::WindowMenuEntry>& entries, bool named)
    {
        for (const auto& entry : entries)
        {
            const std::string at = path + " > " + entry.title;
            SCOPED_TRACE(at);
            if (entry.title != "-" && named)
            {
                EXPECT_TRUE(MarkedTexts::IsMarked(entry.title));
            }
            for (const std::string* reason : {&entry.disabledReason, &entry.unavailable})
            {
                if (!reason->empty())
                {
                    ++reasons;
                    EXPECT_TRUE(MarkedTexts::IsMarked(*reason)) << *reason;
                }
            }
            if (entry.buildSubmenu)
            {
                // Only its first entry (all monitors) is named by the texts.
                const auto built = entry.buildSubmenu();
                const std::vector<klplatform::WindowMenuEntry> first(
                    built.begin(), built.begin() + std::min<std::ptrdiff_t>(1, built.size()));
                check(at, first, true);
                check(at, built, false);
            }
            check(at, entry.submenu, named);
        }
    };
    const auto built = menus.BuildMenus();
    EXPECT_EQ(built.size(), 6U);
    for (const auto& menu : built)
    {
        SCOPED_TRACE(menu.title);
        EXPECT_TRUE(MarkedTexts::IsMarked(menu.title));
        check(menu.title, menu.entries, true);
    }
    EXPECT_GT(reasons, 10U) << "a partner without features: most entries say why they are off";
}

// The menus as a person opens them: every dynamic submenu built, each menu
// and submenu as its printed line.
std::vector<std::pair<std::string, std::string>> OpenedMenus(
    std::vector<klplatform::WindowMenu> menus)
{
    klplatform::RebuildDynamicSubmenus(menus);
    return klplatform::MenuPrintedLines(menus);
}

// The window builds again only the menus whose states a partner's value
// changed, and none for a value the partner sends again unchanged: after
// every step of each sequence its menus (with the monitors and resolutions
// it holds between their openings), and the titles of the toolbar's menus,
// are those that the properties give built from scratch, and a value set
// again to itself prints nothing.
TEST_F(RemoteControlWindowTest, TheMenusAfterEachChangeAreTheMenusBuiltFromScratch)
{
    ShowPartnerScreen(64, 64, 0, 0, 2);
    const auto window = Controller()->GetWindow();
    const auto flag = [this](const char* key, bool on)
    { return [this, key, on] { Remote().SetBool(key, on); }; };
    const auto number = [this](const char* key, std::int32_t value)
    { return [this, key, value] { Remote().SetInt(key, value); }; };
    // A record of the custom profile with one subject set.
    using Access = klclientbase::RCAccessControl;
    const auto access = [this](Access& (Access::*set)(int), int value)
    {
        return [this, set, value]
        {
            Access record(Access::kCustomProfile);
            (record.*set)(value);
            Remote().SetAccessControl(record);
        };
    };
    const auto recorder = [this](int state)
    { return [this, state] { States().SessionRecorderStateChanged(kWindowSession, state); }; };
    struct Step
    {
        std::string what;
        std::function<void()> apply;
        // Applying it again leaves every value as it is.
        bool repeatable = true;
    };
    const struct
    {
        const char* what;
        std::vector<Step> steps;
    } sequences[] = {
        {"the partner's features",
         {{"full access", access(&Access::SetRemoteControl, 0)},
          {"reboot", flag(RemoteKeys::kRemoteRebootSupported, true)},
          {"safe reboot", flag(RemoteKeys::kRemoteSafeRebootSupported, true)},
          {"log off", flag(RemoteKeys::kRemoteLogOffSupported, true)},
          {"lock", flag(RemoteKeys::kLockWorkstationSupported, true)},
          {"lock at the end", flag(RemoteKeys::kAutoLockWorkstationSupported, true)},
          {"locks at the end", flag(RemoteKeys::kAutoLockOnSessionEnd, true)},
          {"Ctrl+Alt+Del", flag(RemoteKeys::kCtrlAltDeleteSupported, true)},
          {"sound", flag(RemoteKeys::kRemoteAudioSupported, true)},
          {"sound on", flag(RemoteKeys::kRemoteAudioActive, true)},
          {"whiteboard", flag(RemoteKeys::kWhiteboardRemoteControlSupported, true)},
          {"remote update", flag(RemoteKeys::kRemoteUpdateSupported, true)},
          {"resolutions", flag(RemoteKeys::kChangeScreenResolutionSupported, true)},
          {"cursor shown", flag(RemoteKeys::kRemoteCursorShown, true)},
          {"no reboot", flag(RemoteKeys::kRemoteRebootSupported, false)},
          {"no lock", flag(RemoteKeys::kLockWorkstationSupported, false)}}},
        {"the partner's system and input",
         {{"a Mac", number(RemoteKeys::kRemoteOperatingSystem, 4096)},
          {"its input switchable", flag(RemoteKeys::kRemotePartnerInputSwitchable, true)},
          {"its input off", number(RemoteKeys::kRemotePartnerInputState, 1)},
          {"a black screen", flag(RemoteKeys::kBlackScreenOnDisableInput, true)},
          {"Windows", number(RemoteKeys::kRemoteOperatingSystem, 10)},
          {"its input on", number(RemoteKeys::kRemotePartnerInputState, 0)},
          {"key combinations switched", [this] { States().SetSendKeyCombinationsState(1); },
           false}}},
        {"the access rights",
         {{"control after confirmation", access(&Access::SetRemoteControl, 1)},
          {"access control", flag(RemoteKeys::kRemoteAccessControlSupported, true)},
          {"no control", access(&Access::SetRemoteControl, 2)},
          {"no file transfer", access(&Access::SetFileTransfer, 2)},
          {"no input disabling", access(&Access::SetAllowDisableRemoteInput, 2)},
          {"no switching sides", access(&Access::SetSwitchSides, 2)},
          {"full access", access(&Access::SetRemoteControl, 0)}}},
        {"the view",
         {{"speed", [this] { Remote().GetDisplayQualitySettings().SetMode(2); }},
          {"custom", [this] { Remote().GetDisplayQualitySettings().SetMode(3); }},
          {"wallpaper removed",
           [this] { Remote().GetDisplayQualitySettings().SetWallpaperRemoved(true); }},
          {"three monitors", number(RemoteKeys::kCountOfMonitors, 3)},
          {"one monitor", number(RemoteKeys::kCountOfMonitors, 1)},
          {"selecting a window", flag(RemoteKeys::kSelectingSingleWindow, true)},
          {"one window", flag(RemoteKeys::kUsingSingleWindow, true)},
          {"the desktop again", flag(RemoteKeys::kSelectingSingleWindow, false)},
          {"the whole desktop", flag(RemoteKeys::kUsingSingleWindow, false)},
          {"not scaled", [this] { States().SetScaledScalingState(0); }, false},
          {"full screen", [this] { Controller()->ToggleFullScreen(); }, false},
          {"full screen off", [this] { Controller()->ToggleFullScreen(); }, false}}},
        {"the Windows events and the recorder",
         {{"the charm bar", number(RemoteKeys::kRemoteWinEventUIControlEvents, 8)},
          {"every event", number(RemoteKeys::kRemoteWinEventUIControlEvents, 127)},
          {"no event", number(RemoteKeys::kRemoteWinEventUIControlEvents, 0)},
          {"recording", recorder(1)},
          {"paused", recorder(2)},
          {"waiting for a key frame", recorder(4)},
          {"recording disabled", flag(RemoteKeys::kSessionRecordingDisabled, true)},
          {"stopped", recorder(3)}}},
        {"the mediator's reset",
         {{"two monitors", number(RemoteKeys::kCountOfMonitors, 2)},
          {"the reset", [this] { Menus()->ResetMediator(); }, false},
          {"a value after it", flag(RemoteKeys::kRemoteRebootSupported, true)}}},
    };
    const auto menus = Menus();
    const auto expectFromScratch = [&]
    {
        const std::vector<klplatform::WindowMenu> built = menus->BuildMenus();
        // The window's menus as it holds them, its dynamic submenus as built
        // when it took them.
        EXPECT_EQ(klplatform::MenuPrintedLines(window->GetMenus()), OpenedMenus(built));
        for (const klplatform::WindowMenu& menu : built)
        {
            std::vector<std::string> titles;
            for (const auto& entry : menu.entries)
            {
                titles.push_back(entry.title);
            }
            const auto toolbarMenu = menus->ToolbarMenu(menu.title);
            ASSERT_TRUE(toolbarMenu) << menu.title;
            EXPECT_EQ(toolbarMenu->GetItems(), titles) << menu.title;
        }
    };
    expectFromScratch();
    const auto before = OpenedMenus(window->GetMenus());
    for (const auto& sequence : sequences)
    {
        SCOPED_TRACE(sequence.what);
        for (const Step& step : sequence.steps)
        {
            SCOPED_TRACE(step.what);
            step.apply();
            expectFromScratch();
            if (step.repeatable)
            {
                const int printed = window->GetPrintCount();
                step.apply();
                EXPECT_EQ(window->GetPrintCount(), printed) << "the same value printed again";
                expectFromScratch();
            }
        }
    }
    EXPECT_NE(OpenedMenus(window->GetMenus()), before) << "no step changed a menu";
}

// The status bar's captions and state words, the title of the Windows menu
// that ends the menu bar and the box that says no recording was made are
// the program's texts, as the menus are: with every text of the table
// marked, each shows marked (a picture's tool tip is its caption and its
// words).
TEST_F(RemoteControlWindowTest, TheStatusWordsWindowsMenuAndRecordingBoxAreTheProgramsTexts)
{
    ShowPartnerScreen(64, 64);
    const MarkedTexts marked;
    klui::InstallWindowMenuTexts();
    const auto controller = Controller();
    controller->Refresh();
    const auto& window = controller->GetWindow();
    const klplatform::WindowState state = window->GetState();
    std::size_t statuses = 0;
    for (const auto& child : state.content.children)
    {
        if (child.kind != klplatform::ViewKind::Stack)
        {
            continue;
        }
        for (const auto& status : child.children)
        {
            SCOPED_TRACE(status.name);
            ++statuses;
            if (status.kind == klplatform::ViewKind::Image)
            {
                const std::size_t gap = status.toolTip.find("]] [[");
                ASSERT_NE(gap, std::string::npos) << status.toolTip;
                EXPECT_TRUE(MarkedTexts::IsMarked(status.toolTip.substr(0, gap + 2)))
                    << status.toolTip;
                EXPECT_TRUE(MarkedTexts::IsMarked(status.toolTip.substr(gap + 3)))
                    << status.toolTip;
            }
            else
            {
                EXPECT_TRUE(MarkedTexts::IsMarked(status.label)) << status.label;
                EXPECT_TRUE(MarkedTexts::IsMarked(status.text)) << status.text;
                EXPECT_TRUE(MarkedTexts::IsMarked(status.toolTip)) << status.toolTip;
            }
        }
    }
    EXPECT_EQ(statuses, 7U);
    const auto menus = window->MenusAsOpened();
    ASSERT_FALSE(menus.empty());
    EXPECT_TRUE(MarkedTexts::IsMarked(menus.back().title)) << menus.back().title;

    const std::size_t windows = klplatform::HeadlessWindow::All().size();
    controller->SessionRecorder(1);
    std::shared_ptr<klplatform::HeadlessWindow> sheet;
    for (const auto& shown : klplatform::HeadlessWindow::All())
    {
        sheet = shown->GetState().sheetParent == window->GetNumber() ? shown : sheet;
    }
    ASSERT_TRUE(sheet);
    EXPECT_EQ(klplatform::HeadlessWindow::All().size(), windows + 1);
    EXPECT_TRUE(MarkedTexts::IsMarked(sheet->GetTitle())) << sheet->GetTitle();
    // The message is the one text of the box besides its button.
    std::vector<std::string> texts;
    std::function<void(const klplatform::ViewDescription&)> collect =
        [&](const klplatform::ViewDescription& view)
    {
        if (view.kind == klplatform::ViewKind::Text && !view.text.empty())
        {
            texts.push_back(view.text);
        }
        for (const auto& child : view.children)
        {
            collect(child);
        }
    };
    collect(sheet->GetState().content);
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts)
    {
        EXPECT_TRUE(MarkedTexts::IsMarked(text)) << text;
    }
}

TEST(ClientWindowResolutionMenuTest, TheCurrentResolutionIsTickedAndTheClosestMarked)
{
    using Menus = ClientWindowToolbarMenuController;
    const klui::ImageSize local{1440, 878};
    struct Case
    {
        const char* what;
        std::vector<klui::ImageSize> resolutions;
        klui::ImageSize current;
        std::vector<MenuMark> marks;
    };
    const Case cases[] = {
        {"within 4 pixels ticked, 5 not",
         {{1024, 768}, {1284, 804}, {1285, 800}},
         {1280, 800},
         {MenuMark::Off, MenuMark::On, MenuMark::Off}},
        {"the best unticked one mixed",
         {{800, 600}, {1440, 900}},
         {800, 600},
         {MenuMark::On, MenuMark::Mixed}},
        {"equally far: the first",
         {{1430, 878}, {1450, 878}},
         {0, 0},
         {MenuMark::Mixed, MenuMark::Off}},
        {"both at distance 0: the last",
         {{1440, 878}, {1440, 878}},
         {0, 0},
         {MenuMark::Off, MenuMark::Mixed}},
        {"a ticked best keeps its tick", {{1440, 878}}, {1440, 878}, {MenuMark::On}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Menus::MarkResolutions(c.resolutions, c.current, local), c.marks);
    }
    EXPECT_EQ(Menus::ResolutionTitle({1280.7, 800.2}), "1280 x 800");
}

TEST_F(RemoteControlWindowTest, TheKeyboardIsResetWhenAnotherWindowTakesTheKeys)
{
    ShowPartnerScreen(64, 64);
    klplatform::MakeKeyAndOrderFront(Controller()->GetWindow()->GetNumber());
    Sent(8);
    const auto other = klplatform::HeadlessWindow::Create("other");
    klplatform::MakeKeyAndOrderFront(other->GetNumber());
    const auto resets = Sent(8);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].GetParamUInt(5).second, 1u);
}

// The first key combination for a Windows partner while forwarding is off
// asks on a sheet of the window whether to forward them; the answer is kept
// in the user default, and the keyboard asks once.
TEST_F(RemoteControlWindowTest, TheFirstKeyCombinationAsksWhetherToForwardThem)
{
    ShowPartnerScreen(64, 64);
    Remote().SetInt(RemoteKeys::kRemoteOperatingSystem, 10);
    Remote().SetInt(RemoteKeys::kRemotePartnerInputState, 1);
    const wchar_t* forwarding = klshared::UserSettingsKeys::KeyboardSendKeyCombinations;
    settings->SetProperty(forwarding, klhelper::PropertyValue(false), true,
                          klhelper::ChangedByLogic);
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), std::make_shared<kltest::ManualTimerSource>()});
    const auto window = Controller()->GetWindow();
    std::vector<std::string> questions;
    const auto answer = [&](const std::string& button)
    {
        main.loop->Post(
            [&, button]
            {
                for (const auto& each : klplatform::HeadlessWindow::All())
                {
                    if (each->GetSheetParent() == window->GetNumber() && each->IsVisible())
                    {
                        questions.push_back(each->GetTitle());
                        each->Press(button);
                    }
                }
            });
    };
    klplatform::KeyInput command;
    command.keyCode = 55;
    command.modifierFlags = klplatform::kCommandKeyFlag;
    klplatform::KeyInput release = command;
    release.down = false;
    release.modifierFlags = 0;
    main.RunWith(
        [&]
        {
            answer("Forward");
            window->SendKeyInput(command);
            window->SendKeyInput(release);
            window->SendKeyInput(command);
            window->SendKeyInput(release);
            main.loop->Stop(0);
        });
    SetMainThreadCall(nullptr);
    MessageBoxEnvironment::Set({});
    EXPECT_EQ(questions, std::vector<std::string>{"Information"});
    EXPECT_TRUE(settings->GetBool(forwarding));
}

// The toolbar's menu buttons show their menus when pressed; menu entries
// are chosen by their titles and act through the mediator.
TEST_F(RemoteControlWindowTest, PressingAMenuButtonShowsItsMenuAndEntriesAct)
{
    ShowPartnerScreen(1920, 1080);
    const auto& window = Controller()->GetWindow();
    const std::string number = std::to_string(window->GetNumber());
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("press " + number + " View"));
    const auto toolbar = window->GetLabel("Toolbar");
    ASSERT_TRUE(toolbar);
    EXPECT_NE(toolbar->find("(menu: Automatic quality, Optimise quality"), std::string::npos)
        << *toolbar;

    ASSERT_TRUE(klplatform::HandleWindowCommandLine("choose " + number + " View > Scaled"));
    EXPECT_EQ(window->GetLabel("Screen"), "1920 x 1080, real 1920 x 1080, actual pixels");
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("choose " + number + " View > Scaled"));
    EXPECT_EQ(window->GetLabel("Screen"), "1920 x 1080, real 1920 x 1080, scaled to 1440 x 810");
    Sent(18);
    ASSERT_TRUE(klplatform::HandleWindowCommandLine("choose " + number + " View > Refresh"));
    EXPECT_EQ(Sent(18).size(), 1u) << "the request for a full screen";
    // A disabled entry is refused.
    EXPECT_FALSE(klplatform::HandleWindowCommandLine("choose " + number + " Actions > Reboot"));
}

// The close button shows the lock image while the partner locks at the
// end; the item itself stays.
TEST_F(RemoteControlWindowTest, TheCloseButtonShowsTheLockAtTheEnd)
{
    ShowPartnerScreen(64, 64);
    const auto closeImage = [this]
    {
        const auto item =
            Controller()->GetToolbarController()->FindToolbarItemInToolbarWithIdentifier("close");
        const auto control =
            item ? std::dynamic_pointer_cast<KLToolbarSegmentedControl>(item->view) : nullptr;
        return control ? control->GetSegmentImage(0).name : std::string("none");
    };
    EXPECT_EQ(closeImage(), "client_toolbar_close");
    Remote().SetBool(RemoteKeys::kAutoLockOnSessionEnd, true);
    EXPECT_EQ(closeImage(), "client_toolbar_close_lock");
    EXPECT_EQ(Controller()->GetWindow()->GetLabel("Lock at end"), "on");
    Remote().SetBool(RemoteKeys::kAutoLockOnSessionEnd, false);
    EXPECT_EQ(closeImage(), "client_toolbar_close");
}

// The partner's notices that its screen cannot be captured or is hidden
// show as boxes over the window until the partner says they are over.
TEST_F(RemoteControlWindowTest, ThePartnersCaptureNoticesShowOverTheWindowWhileTheyLast)
{
    ShowPartnerScreen(64, 64);
    Tab()->GetRemoteDesktopPanel()->SetMainThreadPoster([](std::function<void()> work) { work(); });
    const auto number = Controller()->GetWindow()->GetNumber();
    const auto sheets = [number]
    {
        std::vector<std::string> shown;
        for (const auto& each : klplatform::HeadlessWindow::All())
        {
            if (each->GetSheetParent() == number && each->IsVisible())
            {
                shown.push_back(each->GetLabel("Message").value_or(""));
            }
        }
        return shown;
    };
    const auto notice = [this](std::uint32_t code)
    {
        auto command = kltest::PartnerCommand(56);
        command->AddParamUInt(1, code);
        client->Received_KLCommand(command);
    };
    struct Step
    {
        std::uint32_t code;
        std::vector<std::string> texts;
    };
    const std::string cannotGrab =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANNOTGRABSCREEN"));
    const std::string hidden =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_SCREEN_SHARING_SDK_HIDDEN"));
    const Step steps[] = {
        {4, {cannotGrab}},
        // A repeated notice replaces its box.
        {128, {cannotGrab}},
        {512, {cannotGrab, hidden}},
        {256, {hidden}},
        {1024, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.code);
        notice(step.code);
        const auto shown = sheets();
        EXPECT_EQ(std::multiset<std::string>(shown.begin(), shown.end()),
                  std::multiset<std::string>(step.texts.begin(), step.texts.end()));
    }
}

// Locking a partner that cannot be locked explains itself in a sheet and
// sends nothing.
TEST_F(RemoteControlWindowTest, LockingWithoutSupportShowsASheetAndSendsNothing)
{
    ShowPartnerScreen(64, 64);
    Sent(57);
    const auto& window = Controller()->GetWindow();
    Controller()->ToolbarClicked(24);
    EXPECT_TRUE(Sent(57).empty());
    bool sheet = false;
    for (const auto& each : klplatform::HeadlessWindow::All())
    {
        sheet = sheet || (each->GetSheetParent() == window->GetNumber() && each->IsVisible());
    }
    EXPECT_TRUE(sheet);
    Remote().SetBool(RemoteKeys::kLockWorkstationSupported, true);
    Controller()->ToolbarClicked(24);
    EXPECT_EQ(Sent(57).size(), 1u);
}

// A dead key shows in the overlay and only the composed character reaches
// the partner; text commands go to the keyboard, unknown ones nowhere.
TEST_F(RemoteControlWindowTest, ComposedTextReachesThePartnerOnlyOnceCommitted)
{
    ShowPartnerScreen(64, 64);
    ClientViewTextInput& input = Mediator()->GetClientViewMediator()->GetTextInput();
    const auto unicodeSent = [this]
    {
        std::vector<std::string> keys;
        for (const BCommand& key : Sent(8))
        {
            const std::string described = klshared::InputRecorder::Describe(key).value_or("?");
            if (described.rfind("key unicode", 0) == 0)
            {
                keys.push_back(described);
            }
        }
        return keys;
    };
    Sent(8);
    klshared::LocalKeyEvent deadKey;
    deadKey.keyCode = 14;
    deadKey.windowNumber = Controller()->GetWindow()->GetNumber();
    input.KeyDown(deadKey, [](ClientViewTextInput& text) { text.SetMarkedText(u"\u00B4"); });
    EXPECT_EQ(input.GetHudText(), u"\u00B4");
    EXPECT_TRUE(input.HasMarkedText());
    ClientViewTextInput::Range covered;
    EXPECT_EQ(input.AttributedSubstring({0, 5}, &covered), u"\u00B4");
    EXPECT_EQ(covered.length, 1u);
    EXPECT_TRUE(unicodeSent().empty()) << "nothing composed is sent";
    klshared::LocalKeyEvent letter;
    letter.keyCode = 14;
    letter.windowNumber = deadKey.windowNumber;
    letter.charactersIgnoringModifiers = u"e";
    input.KeyDown(letter, [](ClientViewTextInput& text) { text.InsertText(u"\u00E9"); });
    EXPECT_TRUE(input.GetHudText().empty());
    EXPECT_FALSE(input.HasMarkedText());
    EXPECT_EQ(unicodeSent(), (std::vector<std::string>{"key unicode U+00E9"}));

    EXPECT_TRUE(input.DoCommandBySelector("insertNewline:"));
    EXPECT_FALSE(Sent(8).empty());
    EXPECT_FALSE(input.DoCommandBySelector("moveWordLeft:"));
    EXPECT_TRUE(Sent(8).empty());
    // With a popover open its shortcuts win.
    Mediator()->GetClientViewMediator()->SetPopoverShown(true);
    klshared::LocalKeyEvent combination;
    combination.modifierFlags = 0x100000;
    EXPECT_FALSE(input.PerformKeyEquivalent(combination, nullptr));
    EXPECT_TRUE(Sent(8).empty());
}

// Closing the window through its close button tells the process (1044),
// leaves the session's tabs and ends the session with its only screen.
class GuiClosedEvents : public klshared::IEventHandler
{
public:
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override
    {
        if (type == klshared::EVENT_REMOTE_CONTROL_GUI_CLOSED && properties)
        {
            sessions.push_back(properties->GetUInt(klshared::PROPERTY_SESSION_ID));
        }
    }
    std::vector<std::uint32_t> sessions;
};

TEST_F(RemoteControlWindowTest, ClosingTheWindowRaisesTheClosedEventAndEndsTheSession)
{
    ShowPartnerScreen(64, 64);
    auto events = std::make_shared<GuiClosedEvents>();
    klshared::CEventHub::GetInstance()->RegisterEvent(klshared::EVENT_REMOTE_CONTROL_GUI_CLOSED,
                                                      events);
    const auto tab = Tab();
    const auto window = Controller()->GetWindow();
    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    klshared::CEventHub::GetInstance()->UnregisterEvent(klshared::EVENT_REMOTE_CONTROL_GUI_CLOSED,
                                                        events.get());
    EXPECT_EQ(events->sessions, (std::vector<std::uint32_t>{kWindowSession}));
    EXPECT_TRUE(tab->IsClosed());
    EXPECT_TRUE(client->GetClientTabs().empty());
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_TRUE(socket->IsClosed());
}

// The view of that kind at the top of the window's tree, if it has one.
const klplatform::ViewDescription* ViewOf(const klplatform::WindowState& state,
                                          klplatform::ViewKind kind)
{
    for (const auto& child : state.content.children)
    {
        if (child.kind == kind)
        {
            return &child;
        }
    }
    return nullptr;
}

const klplatform::ViewDescription* ToolbarOf(const klplatform::WindowState& state)
{
    return ViewOf(state, klplatform::ViewKind::Toolbar);
}

std::string PrintedBlock(klplatform::HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    return testing::internal::GetCapturedStdout();
}

// Shown, the window is listed in the Windows menu that ends its own menu
// bar, ticked there; closed, it is off the menu.
TEST_F(RemoteControlWindowTest, TheShownWindowIsInItsOwnWindowsMenu)
{
    ShowPartnerScreen(640, 400);
    const auto controller = Controller();
    ASSERT_TRUE(controller);
    const auto window = controller->GetWindow();
    const std::string title = window->GetTitle();
    ASSERT_FALSE(title.empty());
    const auto menus = window->GetState().menus;
    ASSERT_FALSE(menus.empty());
    EXPECT_EQ(menus.back().title, "Windows");
    const std::string printed = PrintedBlock(*window);
    EXPECT_NE(printed.find("  Menu Windows: [" + title + " (on)]\n"), std::string::npos) << printed;

    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    EXPECT_FALSE(klplatform::IsInWindowsMenu(window->GetNumber()));
}

// The View menu's entry takes the window into full screen and out again: it
// covers the screen with the partner's screen scaled into it, the toolbar
// hides itself only where the partner's screen and the toolbar are taller
// than the screen, and leaving gives the window its frame back.
TEST_F(RemoteControlWindowTest, TheViewMenuTurnsFullScreenOnAndOff)
{
    const klplatform::WindowFrame screen = klplatform::MainScreenFrame();
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        bool autoHideToolbar;
        std::string scaled;
        // Where the partner's screen lies: centred above the status bar
        // (22) and below the toolbar (40) when it shows.
        klplatform::WindowFrame picture;
    } cases[] = {
        // 1080 + 40 > 900: the toolbar hides; 1440 × 878 above the status bar.
        {1920, 1080, true, "scaled to 1440 x 810", {0, 22 + 34, 1440, 810}},
        // 720 + 40 fits: the toolbar stays, the screen is shown one to one.
        {1280, 720, false, "scaled to 1280 x 720", {80, 22 + 59, 1280, 720}},
    };
    for (const auto& step : cases)
    {
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        ShowPartnerScreen(step.width, step.height);
        const auto controller = Controller();
        ASSERT_TRUE(controller);
        const auto& window = controller->GetWindow();
        const std::string number = std::to_string(window->GetNumber());
        const klplatform::WindowFrame before = window->GetFrame();
        EXPECT_EQ(PrintedBlock(*window).find("Full screen: on"), std::string::npos);

        const auto choose =
            klplatform::HandleWindowCommandLine("choose " + number + " View > Full screen");
        ASSERT_TRUE(choose.acted) << choose.refusal;
        EXPECT_TRUE(controller->IsFullScreen());
        EXPECT_FALSE(controller->IsDuringEnterFullScreen());
        EXPECT_EQ(controller->AutoHideToolbar(), step.autoHideToolbar);
        EXPECT_EQ(window->GetFrame(), screen);
        const std::string printed = PrintedBlock(*window);
        EXPECT_NE(printed.find("  Full screen: on\n"), std::string::npos) << printed;
        EXPECT_NE(printed.find("[Full screen (on)]"), std::string::npos) << printed;
        EXPECT_NE(window->GetLabel("Screen")->find(step.scaled), std::string::npos)
            << *window->GetLabel("Screen");
        const klplatform::WindowState full = window->GetState();
        const klplatform::ViewDescription* toolbar = ToolbarOf(full);
        ASSERT_NE(toolbar, nullptr);
        EXPECT_EQ(toolbar->hidden, step.autoHideToolbar);
        EXPECT_TRUE(full.fullScreen);
        const klplatform::ViewDescription* picture = ViewOf(full, klplatform::ViewKind::Picture);
        ASSERT_TRUE(picture && picture->frame);
        EXPECT_EQ(*picture->frame, step.picture);
        if (step.autoHideToolbar)
        {
            // The pointer at the top edge brings the hidden toolbar back; back
            // in the picture, it hides again.
            testing::internal::CaptureStdout();
            ASSERT_TRUE(klplatform::HandleWindowCommandLine(
                "move " + number + " 700 " + std::to_string(static_cast<int>(screen.height) - 1)));
            EXPECT_TRUE(controller->IsToolbarRevealed());
            EXPECT_FALSE(ToolbarOf(window->GetState())->hidden);
            ASSERT_TRUE(klplatform::HandleWindowCommandLine("mouse " + number + " move 700 400"));
            testing::internal::GetCapturedStdout();
            EXPECT_FALSE(controller->IsToolbarRevealed());
            EXPECT_TRUE(ToolbarOf(window->GetState())->hidden);
        }

        ASSERT_TRUE(
            klplatform::HandleWindowCommandLine("choose " + number + " View > Full screen"));
        EXPECT_FALSE(controller->IsFullScreen());
        const klplatform::WindowState normal = window->GetState();
        EXPECT_FALSE(normal.fullScreen);
        EXPECT_EQ(window->GetFrame(), before);
        ASSERT_NE(ToolbarOf(normal), nullptr);
        EXPECT_FALSE(ToolbarOf(normal)->hidden);
        EXPECT_EQ(PrintedBlock(*window).find("Full screen: on"), std::string::npos);
    }
}

// How the window closes from each full-screen state. The partner's screen
// shrinks to 1280 × 720 while the window covers the screen, so a window
// that leaves full screen to stay open fits itself to the new size, and one
// that leaves it to close keeps the frame it had before.
struct FullScreenCloseCase
{
    const char* name;
    enum
    {
        kNotFullScreen,
        kEntering,
        kFullScreen,
    } state;
    enum
    {
        kCloseButton,
        kToolbarClose,
        kDirectClose,
        kToggle,
    } action;
    bool closes;
    // The frame after the action: before full screen, the whole screen, or
    // fitted to the smaller partner screen.
    enum
    {
        kFrameBefore,
        kFrameScreen,
        kFrameRefitted,
    } frame;
};

class RemoteControlFullScreenCloseTest : public RemoteControlWindowTest,
                                         public testing::WithParamInterface<FullScreenCloseCase>
{
};

TEST_P(RemoteControlFullScreenCloseTest, ClosesAfterLeavingFullScreen)
{
    const FullScreenCloseCase& step = GetParam();
    ShowPartnerScreen(1920, 1080);
    const auto controller = Controller();
    ASSERT_TRUE(controller);
    const auto window = controller->GetWindow();
    const auto tab = Tab();
    const klplatform::WindowFrame before = window->GetFrame();
    ASSERT_EQ(before, (klplatform::WindowFrame{0, 0, 1440, 810 + 40 + 22}));
    if (step.state == FullScreenCloseCase::kEntering)
    {
        controller->WindowWillEnterFullScreen();
    }
    else if (step.state == FullScreenCloseCase::kFullScreen)
    {
        controller->ToggleFullScreen();
        ASSERT_TRUE(controller->IsFullScreen());
        ShowPartnerScreen(1280, 720);
    }

    switch (step.action)
    {
        case FullScreenCloseCase::kCloseButton:
            ASSERT_TRUE(klplatform::HandleWindowCommandLine("close " +
                                                            std::to_string(window->GetNumber())));
            break;
        case FullScreenCloseCase::kToolbarClose:
            controller->ToolbarClicked(ClientWindowController::kCloseTag);
            break;
        case FullScreenCloseCase::kDirectClose:
            controller->Close();
            break;
        case FullScreenCloseCase::kToggle:
            controller->ToggleFullScreen();
            break;
    }

    EXPECT_FALSE(controller->IsFullScreen());
    EXPECT_FALSE(controller->CloseSessionAfterFullscreen());
    EXPECT_FALSE(window->GetState().fullScreen);
    EXPECT_EQ(window->IsVisible(), !step.closes);
    EXPECT_EQ(tab->IsClosed(), step.closes);
    const klplatform::WindowFrame frame = window->GetFrame();
    switch (step.frame)
    {
        case FullScreenCloseCase::kFrameBefore:
            EXPECT_EQ(frame, before);
            break;
        case FullScreenCloseCase::kFrameScreen:
            EXPECT_EQ(frame, klplatform::MainScreenFrame());
            break;
        case FullScreenCloseCase::kFrameRefitted:
            EXPECT_EQ(frame, (klplatform::WindowFrame{0, 0, 1280, 720 + 40 + 22}));
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, RemoteControlFullScreenCloseTest,
    testing::Values(FullScreenCloseCase{"NotFullScreenCloseButton",
                                        FullScreenCloseCase::kNotFullScreen,
                                        FullScreenCloseCase::kCloseButton, true,
                                        FullScreenCloseCase::kFrameBefore},
                    FullScreenCloseCase{"NotFullScreenToolbarClose",
                                        FullScreenCloseCase::kNotFullScreen,
                                        FullScreenCloseCase::kToolbarClose, true,
                                        FullScreenCloseCase::kFrameBefore},
                    // Not in full screen yet: the close happens at once.
                    FullScreenCloseCase{"EnteringClose", FullScreenCloseCase::kEntering,
                                        FullScreenCloseCase::kDirectClose, true,
                                        FullScreenCloseCase::kFrameScreen},
                    FullScreenCloseCase{"FullScreenCloseButton", FullScreenCloseCase::kFullScreen,
                                        FullScreenCloseCase::kCloseButton, true,
                                        FullScreenCloseCase::kFrameBefore},
                    FullScreenCloseCase{"FullScreenToolbarClose", FullScreenCloseCase::kFullScreen,
                                        FullScreenCloseCase::kToolbarClose, true,
                                        FullScreenCloseCase::kFrameBefore},
                    FullScreenCloseCase{"FullScreenDirectClose", FullScreenCloseCase::kFullScreen,
                                        FullScreenCloseCase::kDirectClose, true,
                                        FullScreenCloseCase::kFrameBefore},
                    FullScreenCloseCase{"FullScreenToggle", FullScreenCloseCase::kFullScreen,
                                        FullScreenCloseCase::kToggle, false,
                                        FullScreenCloseCase::kFrameRefitted}),
    [](const testing::TestParamInfo<FullScreenCloseCase>& info) { return info.param.name; });

TEST(ClientRemotePropertiesTest, WithoutASessionTheValuesStayAtTheirStart)
{
    const auto properties = ClientRemoteProperties::Create(nullptr, [](std::function<void()>) {});
    EXPECT_EQ(properties->ConnectionCount(), 0u);
    EXPECT_EQ(properties->GetInt(ClientRemoteProperties::kRemoteSessionId), 0);
    EXPECT_FALSE(properties->IsSet(ClientRemoteProperties::kRemoteAccessControlSupported));
}

// The window is torn down on the session's thread while partner values
// reach its toolbar's properties on the main thread.
TEST(ClientRemotePropertiesTest, AValueArrivingWhileTheToolbarGoesAwayReachesItWholeOrNotAtAll)
{
    const auto mediator = ClientWindowMediator::Create({}, nullptr);
    const auto remote = mediator->GetClientRemoteProperties();
    ASSERT_TRUE(remote);
    std::atomic<bool> done{false};
    std::thread teardown(
        [&]
        {
            for (int round = 0; round < 300; ++round)
            {
                ClientWindowToolbarMenuProperties::Create(mediator).reset();
            }
            done = true;
        });
    bool value = false;
    while (!done)
    {
        remote->SetBool(ClientRemoteProperties::kRemoteAudioSupported, value = !value);
    }
    teardown.join();
    EXPECT_EQ(remote->OnChanged().num_slots(), 0u);
}

class ClientRemotePropertiesSessionTest : public kltest::ClientFixture
{
protected:
    ClientRemotePropertiesSessionTest() : ClientFixture(kWindowSession) {}
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::vector<std::function<void()>> queued;
    void RunQueued()
    {
        auto work = std::move(queued);
        queued.clear();
        for (const auto& each : work)
        {
            each();
        }
    }
};

TEST_F(ClientRemotePropertiesSessionTest, ValuesArriveOnTheMainThreadAndConvert)
{
    const auto properties = ClientRemoteProperties::Create(
        client, [this](std::function<void()> work) { queued.push_back(work); });
    // Nothing before the main thread ran the posted blocks.
    EXPECT_FALSE(properties->IsSet(RemoteKeys::kRemoteAccessControlSupported));
    EXPECT_EQ(properties->GetInt(RemoteKeys::kRemoteOperatingSystem), 0);
    RunQueued();
    EXPECT_TRUE(properties->IsSet(RemoteKeys::kRemoteAccessControlSupported));
    EXPECT_EQ(properties->GetInt(RemoteKeys::kRemoteOperatingSystem), 255);
    EXPECT_FALSE(properties->IsSet(RemoteKeys::kChangeScreenResolutionSupported));
    EXPECT_EQ(properties->GetInt(RemoteKeys::kRemoteSessionId), static_cast<int>(kWindowSession));

    std::vector<std::string> changed;
    const auto connection = properties->OnChanged().connect([&changed](const std::string& key)
                                                            { changed.push_back(key); });
    ClientRemoteState& state = *client->GetClientRemoteState();
    state.canChangeScreenResolution().Set(0);
    state.remotePartnerInputState().Set(2);
    client->blackScreenOnDisableInput().Set(true);
    EXPECT_TRUE(changed.empty()) << "applied only on the main thread";
    RunQueued();
    EXPECT_EQ(changed, (std::vector<std::string>{RemoteKeys::kChangeScreenResolutionSupported,
                                                 RemoteKeys::kRemotePartnerInputState,
                                                 RemoteKeys::kBlackScreenOnDisableInput}));
    EXPECT_TRUE(properties->IsSet(RemoteKeys::kChangeScreenResolutionSupported));
    EXPECT_EQ(properties->GetInt(RemoteKeys::kRemotePartnerInputState), 2);

    // A logon or lock state of 2 reads as NO, 1 as YES.
    client->GetPartnerInformation()->SetPartnerSessionEvent(5);
    client->GetPartnerInformation()->SetPartnerSessionEvent(8);
    RunQueued();
    EXPECT_TRUE(properties->IsSet(RemoteKeys::kRemoteUserLoggedIn));
    EXPECT_FALSE(properties->IsSet(RemoteKeys::kRemoteSessionLocked));
    connection.disconnect();
}

}  // namespace
}  // namespace klgui
