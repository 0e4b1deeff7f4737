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
#include "gui/widgets/video/ParticipantVideoWindows.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/helpers/WindowShot.h"

namespace
{

constexpr const char* kDrawn = "640x480 drawn 320x240 at 0,0";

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
    const std::string title = klgui::ParticipantVideoWindows::WindowTitle(partner);
    auto widget = klgui::ParticipantVideoWindows::Create(loop);
    std::thread decoder(
        [&widget, partner]
        {
            kltest::ColourBarsPicture picture(640, 480);
            widget->AddVideoOfParticipant(partner);
            widget->NewFrame(picture.frame, partner);
        });
    decoder.join();

    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            const auto window = klplatform::HeadlessWindow::Find(title);
            const auto line = window ? window->GetLabel("Video") : std::nullopt;
            if (!line || *line != kDrawn)
            {
                return false;
            }
            std::printf("%s\nVideo: %s\n", title.c_str(), line->c_str());
            return true;
        },
        [&]
        {
            const bool grabbed = kltest::RunWindowCommand("grab " + title + " " + grabPath);
            const bool snapped = snapshotPath.empty() ||
                                 kltest::RunWindowCommand("snapshot " + title + " " + snapshotPath);
            return grabbed && snapped;
        },
        [&]
        {
            const auto window = klplatform::HeadlessWindow::Find(title);
            const auto line = window ? window->GetLabel("Video") : std::nullopt;
            return title + " did not show the picture (" + (line ? *line : "no video line") + ")";
        });
    widget.reset();
    klplatform::StopDesktopView();
    return status;
}
