#pragma once

// What the helpers that draw windows for the pictures share: a window
// command line run as the printed view's verbs run it, and the wait on the
// main loop until the windows show what the picture needs.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "gui/widgets/control/ControlPanelLayout.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace kltest
{

// Runs a verb line ("grab 3 picture.png"); a refusal is printed.
inline bool RunWindowCommand(const std::string& line)
{
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    if (!answer)
    {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), answer.refusal.c_str());
    }
    return static_cast<bool>(answer);
}

// Runs the main loop, asking `ready` every 50 ms; once it answers true,
// `grab` writes the pictures and the loop ends with 0 when it did, 1 when
// not. After 20 seconds without, `late` says what did not show and the loop
// ends with 1. Answers that status.
inline int GrabWhenReady(klplatform::MainLoop& loop, const std::function<bool()>& ready,
                         const std::function<bool()>& grab,
                         const std::function<std::string()>& late)
{
    constexpr auto kPatience = std::chrono::seconds(20);
    constexpr auto kPoll = std::chrono::milliseconds(50);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 1;
    std::function<void()> poll;
    poll = [&]
    {
        if (ready())
        {
            status = grab() ? 0 : 1;
            loop.Stop(status);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "%s\n", late().c_str());
            loop.Stop(1);
            return;
        }
        loop.PostDelayed(kPoll, poll);
    };
    loop.PostDelayed(kPoll, poll);
    loop.Run();
    return status;
}

// A session's control panel as the box pictures show it: the session's kind
// and the partner's line above a box of `boxHeight` points, as wide as the
// panel's boxes are.
constexpr double kShotPanelWidth = klgui::controlpanel::kWidgetContentWidth;
inline std::shared_ptr<klplatform::HeadlessWindow> PanelAboveBox(const std::string& kind,
                                                                 double boxHeight)
{
    constexpr double kPanelWidth = kShotPanelWidth;
    constexpr double kPanelHeight = 64;
    constexpr double kMargin = 12;
    auto window = klplatform::HeadlessWindow::Create("Session control");
    auto session =
        std::make_shared<klplatform::TextView>("Session", kind, klplatform::TextStyle::Headline);
    auto partner = std::make_shared<klplatform::TextView>("Partner", "Ben Beispiel (123 456 789)");
    auto stack = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    stack->AddArranged(session);
    stack->AddArranged(partner);
    stack->SetFrame(
        {kMargin, boxHeight + kMargin, kPanelWidth - 2 * kMargin, kPanelHeight - 2 * kMargin});
    stack->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    klplatform::WindowFrame frame = window->GetFrame();
    frame.width = kPanelWidth;
    frame.height = kPanelHeight + boxHeight;
    window->SetFrame(frame);
    window->GetContentView()->AddSubview(stack);
    return window;
}

}  // namespace kltest
