// Draws a session's control panel with windows docked in it through the
// desktop view: the panel laid out as the session's panel is (the kind of
// session, the partner, the row of picture buttons with the functions
// menu), and below it the boxes of two widgets still to come, "Whiteboard"
// expanded with the line that says what it lacks and "Video" collapsed to
// its header. The panel is grabbed as the desktop draws it (the "grab"
// line: the PNG and its report beside it). Runs where Qt finds a display,
// or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_docked_panel_window PANEL.png
// Prints the panel's lines; exits 0 when the picture was written, 1 when
// the panel did not show in time, 2 on wrong arguments.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/MissingWidgets.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/SectionHeaderView.h"
#include "tests/helpers/WindowShot.h"

namespace
{

constexpr double kPanelWidth = 280;
constexpr double kPanelHeight = 104;
constexpr double kMargin = 12;

std::shared_ptr<klplatform::ImageButtonView> PictureButton(const std::string& title,
                                                           const std::string& picture)
{
    return std::make_shared<klplatform::ImageButtonView>(
        "Image button " + title, klplatform::PictureStates{picture, "", "", ""}, title);
}

std::shared_ptr<klplatform::HeadlessWindow> Panel()
{
    auto window = klplatform::HeadlessWindow::Create("Session control");
    auto session = std::make_shared<klplatform::TextView>("Session", "Remote control",
                                                          klplatform::TextStyle::Headline);
    auto partner = std::make_shared<klplatform::TextView>("Partner", "Ben Beispiel (123 456 789)");
    auto buttons = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 6);
    buttons->AddArranged(PictureButton("Chat", "control_chat_icon"));
    buttons->AddArranged(PictureButton("Video", "control_video_icon"));
    auto menu = PictureButton("Menu", "control_menu_icon");
    menu->SetWindowMenu("Functions");
    buttons->AddArranged(menu);
    buttons->AddArranged(PictureButton("Close", "control_close_icon"));
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    stack->AddArranged(session);
    stack->AddArranged(partner);
    stack->AddArranged(buttons);
    stack->SetFrame({kMargin, kMargin, kPanelWidth - 2 * kMargin, kPanelHeight - 2 * kMargin});
    stack->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kPanelWidth;
    frame.height = kPanelHeight;
    window->SetFrame(frame);
    window->GetContentView()->AddSubview(stack);
    klplatform::WindowMenuEntry invite;
    invite.title = "Invite a participant";
    invite.action = [] {};
    window->SetMenus({klplatform::WindowMenu{"Functions", {invite}}});
    return window;
}

// A window docked in the panel: its header and the line its widget shows
// while it is not there.
std::shared_ptr<klplatform::HeadlessWindow> Docked(const std::string& title, int type,
                                                   bool expanded, std::int64_t panel)
{
    auto window = klplatform::HeadlessWindow::Create(title);
    auto header = std::make_shared<klplatform::SectionHeaderView>(title);
    header->SetExpanded(expanded);
    header->SetCloseHandler([] {});
    auto line = std::make_shared<klplatform::TextView>(title, klgui::MissingWidgetReason(type));
    line->SetWraps(true);
    auto content = window->GetContentView();
    content->AddSubview(header);
    content->AddSubview(line);
    window->SetDockPanel(panel);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s PANEL.png\n", argv[0]);
        return 2;
    }
    const std::string panelPath = argv[1];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::vector<std::shared_ptr<klplatform::HeadlessWindow>> docked;
    loop.Post(
        [&]
        {
            panel = Panel();
            docked.push_back(Docked("Whiteboard", 128, true, panel->GetNumber()));
            docked.push_back(Docked("Video", 8, false, panel->GetNumber()));
            panel->SetDockedWindows({docked[0]->GetNumber(), docked[1]->GetNumber()});
            for (const auto& window : docked)
            {
                window->Show();
            }
            panel->Show();
        });

    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        { return panel && panel->IsVisible() && panel->GetState().docked.size() == docked.size(); },
        [&]
        {
            panel->Print();
            const bool grabbed = kltest::RunWindowCommand(
                "grab " + std::to_string(panel->GetNumber()) + " " + panelPath);
            panel->Hide();
            return grabbed;
        },
        [] { return std::string("the panel did not show its docked windows in time"); });
    docked.clear();
    panel.reset();
    klplatform::StopDesktopView();
    return status;
}
