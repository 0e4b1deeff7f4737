// Draws a partner's video window through the desktop view: the stand-in
// video widget gets a picture of colour bars in YV12 (made here, handed
// over on a thread of its own as a decoder would) and shows it in its
// "Video <participant>" window; the window is then grabbed as the desktop
// draws it (the "grab" line: the PNG and its report beside it) and, when a
// second path is given, its video layer's own picture is written there
// (the "snapshot" line). Runs where Qt finds a display, or offscreen
// (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_video_window_picture GRAB.png [SNAPSHOT.png]
// Prints the window's title and its video line; exits 0 when both pictures
// were written, 1 when the window did not show the picture in time, 2 on
// wrong arguments.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"

namespace
{

constexpr const char* kDrawn = "640x480 drawn 320x240 at 0,0";
constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(50);

bool Grab(const std::string& line)
{
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    if (!answer)
    {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), answer.refusal.c_str());
    }
    return static_cast<bool>(answer);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: %s GRAB.png [SNAPSHOT.png]\n", argv[0]);
        return 2;
    }
    const std::string grabPath = argv[1];
    const std::string snapshotPath = argc == 3 ? argv[2] : "";
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    const klhelper::ParticipantIdentifier partner(0x0A000002, 7);
    const std::string title = klgui::CKLWidgetVideoMac::WindowTitle(partner);
    auto widget =
        std::make_shared<klgui::CKLWidgetVideoMac>(std::weak_ptr<klgui::IControl>(), false);
    std::thread decoder(
        [&widget, partner]
        {
            kltest::ColourBarsPicture picture(640, 480);
            widget->AddVideoOfParticipant(partner);
            widget->NewFrame(picture.frame, nullptr, {}, partner);
        });
    decoder.join();

    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int status = 1;
    std::function<void()> poll;
    poll = [&]
    {
        const auto window = klplatform::HeadlessWindow::Find(title);
        const auto line = window ? window->GetLabel("Video") : std::nullopt;
        if (line && *line == kDrawn)
        {
            std::printf("%s\nVideo: %s\n", title.c_str(), line->c_str());
            const bool grabbed = Grab("grab " + title + " " + grabPath);
            const bool snapped =
                snapshotPath.empty() || Grab("snapshot " + title + " " + snapshotPath);
            status = grabbed && snapped ? 0 : 1;
            loop.Stop(status);
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "%s did not show the picture (%s)\n", title.c_str(),
                         line ? line->c_str() : "no video line");
            loop.Stop(1);
            return;
        }
        loop.PostDelayed(kPoll, poll);
    };
    loop.PostDelayed(kPoll, poll);
    loop.Run();
    widget.reset();
    klplatform::StopDesktopView();
    return status;
}
