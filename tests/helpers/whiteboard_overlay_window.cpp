// Draws the whiteboard overlay through the desktop view: the see-through
// window over a screen of 640 × 400 points with a stroke of each of two
// partners and the local side's, a marker line, a filled rectangle, an
// ellipse, a text and a speech bubble, as the command renderer draws the
// draw commands. The overlay is grabbed as the desktop draws it (the
// "grab" line: the PNG and its report beside it); its own picture is
// written with the verb "snapshot". Runs where Qt finds a display, or
// offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_whiteboard_overlay_window OVERLAY.png PICTURE.png
// Prints the overlay's lines; exits 0 when both pictures were written, 1
// when the overlay did not show in time, 2 on wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"
#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/input/WindowInput.h"
#include "tests/helpers/WindowShot.h"
#include "tests/support/gui/OverlayOnlyWhiteboardMediator.h"

namespace
{

constexpr int kSettleTurns = 4;
constexpr double kScreenWidth = 640;
constexpr double kScreenHeight = 400;

void Draw(klgui::CommandRendererOSX& renderer)
{
    using klgui::CDrawEllipseCommand;
    using klgui::CDrawLineCommand;
    using klgui::CDrawMarkerCommand;
    using klgui::CDrawRectCommand;
    using klgui::CDrawTextBubbleCommand;
    using klgui::CDrawTextCommand;
    const auto render = [&renderer](auto command)
    { renderer.Render(std::make_shared<decltype(command)>(std::move(command))); };
    // A red wave in the pen's second width.
    CPoint last{40, 120};
    render(CDrawLineCommand(0, last, last, 4, 1));
    for (int step = 1; step <= 12; ++step)
    {
        const CPoint next{40 + step * 20, 120 + ((step % 2) ? -30 : 30)};
        render(CDrawLineCommand(1, last, next, 4, 1));
        last = next;
    }
    render(CDrawLineCommand(2, last, last, 4, 1));
    // A cyan marker line under it.
    render(CDrawMarkerCommand(0, {40, 190}, {40, 190}, 5, 2));
    render(CDrawMarkerCommand(1, {40, 190}, {300, 190}, 5, 2));
    render(CDrawMarkerCommand(2, {300, 190}, {300, 190}, 5, 2));
    // A rectangle filled light blue with a dark blue outline.
    render(CDrawRectCommand({360, 60}, {360, 60}, 14, 11, 1, 0));
    render(CDrawRectCommand({360, 60}, {560, 160}, 14, 11, 1, 1));
    render(CDrawRectCommand({360, 60}, {560, 160}, 14, 11, 1, 2));
    // A green ellipse without fill.
    render(CDrawEllipseCommand({380, 220}, {380, 220}, -1, 10, 1, 0));
    render(CDrawEllipseCommand({380, 220}, {600, 340}, -1, 10, 1, 1));
    render(CDrawEllipseCommand({380, 220}, {600, 340}, -1, 10, 1, 2));
    // A text and a speech bubble pointing at the rectangle.
    render(CDrawTextCommand({40, 260}, L"", 2, 1, 0, 0, true));
    render(CDrawTextCommand({40, 260}, L"Click here", 2, 1, 0, 1, false));
    render(CDrawTextCommand({40, 260}, L"Click here", 2, 1, 0, 2, false));
    render(CDrawTextBubbleCommand({200, 320}, {360, 160}, L"", 0, 0, 0, 0, true));
    render(CDrawTextBubbleCommand({200, 320}, {360, 160}, L"This one", 0, 0, 0, 1, false));
    render(CDrawTextBubbleCommand({200, 320}, {360, 160}, L"This one", 0, 0, 0, 2, false));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s OVERLAY.png PICTURE.png\n", argv[0]);
        return 2;
    }
    const std::string overlayPath = argv[1];
    const std::string picturePath = argv[2];
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::unique_ptr<klgui::KLWidgetWhiteboardOverlayWindowController> controller;
    std::unique_ptr<kltest::OverlayOnlyWhiteboardMediator> mediator;
    std::unique_ptr<klgui::CommandRendererOSX> renderer;
    loop.Post(
        [&]
        {
            controller = std::make_unique<klgui::KLWidgetWhiteboardOverlayWindowController>();
            klgui::KLWidgetWhiteboardOverlayWindow& overlay = controller->GetWindow();
            overlay.SetFrame({0, 0, kScreenWidth, kScreenHeight});
            mediator = std::make_unique<kltest::OverlayOnlyWhiteboardMediator>(
                overlay.GetOverlayView(), kScreenHeight);
            overlay.SetMediator(mediator.get());
            renderer = std::make_unique<klgui::CommandRendererOSX>(mediator.get());
            Draw(*renderer);
            overlay.Show();
        });

    int settled = 0;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        { return controller && controller->GetWindow().IsVisible() && ++settled > kSettleTurns; },
        [&]
        {
            const auto window = controller->GetWindow().GetWindow();
            window->Print();
            const bool grabbed = kltest::RunWindowCommand(
                "grab " + std::to_string(window->GetNumber()) + " " + overlayPath);
            const bool written = kltest::RunWindowCommand(
                "snapshot " + std::to_string(window->GetNumber()) + " " + picturePath);
            window->Hide();
            return grabbed && written;
        },
        [] { return std::string("the whiteboard overlay did not show in time"); });
    renderer.reset();
    if (controller)
    {
        controller->GetWindow().SetMediator(nullptr);
    }
    controller.reset();
    mediator.reset();
    klplatform::StopDesktopView();
    return status;
}
