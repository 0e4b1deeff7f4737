// Draws the whiteboard box docked in the incoming side's control panel and
// the settings popover of its rectangle tool, through the desktop view: the
// real widget with its switch, its eight tool buttons (the pencil
// selected), Screenshot and Clear and the lines of the current tool, and
// the popover with the rectangle's colours, no fill, thicknesses and the
// note on the border colour. Both are grabbed as the desktop draws them
// (the "grab" line: the PNG and its report beside it). Runs where Qt finds
// a display, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_whiteboard_window PANEL.png POPOVER.png
// Prints the windows' lines; exits 0 when both pictures were written, 1
// when the windows did not show in time, 2 on wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigViewController.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "tests/helpers/WindowShot.h"

namespace
{

constexpr int kSettleTurns = 4;
constexpr double kPanelWidth = 340;
constexpr double kPanelHeight = 80;
constexpr double kMargin = 12;

// The remote-control session whose screen this side shows.
class ShownScreenSession : public klgui::CServerClientBaseGUI
{
public:
    ShownScreenSession() : CServerClientBaseGUI(MakeParam()) { SetActive(true); }
    int GetEndpointSide() const override { return klgui::kSessionKindIncoming; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    static std::shared_ptr<klshared::CConnectParam> MakeParam()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(1);
        param->sessionID = 1;
        return param;
    }
};

std::shared_ptr<klplatform::HeadlessWindow> Panel(double boxHeight)
{
    auto window = klplatform::HeadlessWindow::Create("Session control");
    auto session = std::make_shared<klplatform::TextView>("Session", "Remote control",
                                                          klplatform::TextStyle::Headline);
    auto partner = std::make_shared<klplatform::TextView>("Partner", "123 456 789");
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    stack->AddArranged(session);
    stack->AddArranged(partner);
    stack->SetFrame(
        {kMargin, boxHeight + kMargin, kPanelWidth - 2 * kMargin, kPanelHeight - 2 * kMargin});
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kPanelWidth;
    frame.height = kPanelHeight + boxHeight;
    window->SetFrame(frame);
    window->GetContentView()->AddSubview(stack);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s PANEL.png POPOVER.png\n", argv[0]);
        return 2;
    }
    const std::string panelPath = argv[1];
    const std::string popoverPath = argv[2];
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    const auto session = std::make_shared<ShownScreenSession>();
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::shared_ptr<klgui::CKLWidgetWhiteboardMac> widget;
    std::shared_ptr<klplatform::HeadlessWindow> box;
    std::shared_ptr<klplatform::HeadlessWindow> popover;
    klgui::CWidgetManager manager;
    loop.Post(
        [&]
        {
            widget = std::dynamic_pointer_cast<klgui::CKLWidgetWhiteboardMac>(
                manager.CreateWidgetByType(klgui::kWidgetTypeWhiteboard, nullptr, session, false));
            if (!widget)
            {
                std::fprintf(stderr, "no whiteboard widget\n");
                loop.Stop(1);
                return;
            }
            const auto controller = widget->GetViewController();
            const double boxHeight = controller->GetWidgetSize().cy;
            panel = Panel(boxHeight);
            controller->DockInPanel(panel->GetNumber());
            controller->SetWidgetFrame({0, 0, kPanelWidth, boxHeight});
            box = controller->GetWidgetWindow();
            panel->SetDockedWindows({box->GetNumber()});
            box->Show();
            panel->Show();
        });
    int settled = 0;
    bool pressed = false;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            if (!panel || !panel->IsVisible() || panel->GetState().docked.size() != 1)
            {
                return false;
            }
            if (!pressed)
            {
                pressed = true;
                box->GetContentView()->PressText("Rectangle settings");
                box->GetContentView()->PressText("Pencil");
                box->GetContentView()->PressText("Rectangle settings");
                popover = klplatform::HeadlessWindow::Find(
                    klgui::KLWidgetWhiteboardToolConfigViewController::kTitle);
            }
            return popover && popover->IsVisible() && ++settled > kSettleTurns;
        },
        [&]
        {
            panel->Print();
            popover->Print();
            const bool grabbedPopover = kltest::RunWindowCommand(
                "grab " + std::to_string(popover->GetNumber()) + " " + popoverPath);
            const bool grabbedPanel = kltest::RunWindowCommand(
                "grab " + std::to_string(panel->GetNumber()) + " " + panelPath);
            panel->Hide();
            return grabbedPanel && grabbedPopover;
        },
        []
        { return std::string("the panel did not show the whiteboard and its popover in time"); });
    popover.reset();
    box.reset();
    widget.reset();
    panel.reset();
    klplatform::StopDesktopView();
    return status;
}
