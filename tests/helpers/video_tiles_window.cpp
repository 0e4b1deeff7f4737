// Draws the video widget's box docked in a session's control panel through
// the desktop view: a partner's tile large, showing colour bars (YV12, as a
// decoder hands them over), and a partner who is being called below it. The
// panel is grabbed as the desktop draws it (the "grab" line: the PNG and its
// report beside it); the large tile's picture is written with the verb
// "snapshot" (the tile named after the file, or the first). Then Invite
// opens the invitation popover, which is grabbed too, and the video chat's
// contact chooser with two computers online, and last the video call in a
// window of its own: the partner large, the own camera's live picture from
// the stand-in camera and the invite tile. Runs where Qt
// finds a display, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_video_tiles_window PANEL.png TILE.png [INVITE.png [CHOOSER.png [CALL.png]]]
// Prints the panel's lines; exits 0 when both pictures were written, 1 when
// the tile did not show the picture in time, 2 on wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/contacts/invite/VideoChatContactChooser.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/VideoTileServices.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/helpers/WindowShot.h"

namespace
{

struct ShownTiles
{
    std::shared_ptr<klgui::KLWidgetVideoMediator> mediator;
    std::shared_ptr<klgui::KLWidgetVideoViewController> box;
    std::shared_ptr<klplatform::HeadlessWindow> panel;
};

// How many of the box's video views have drawn a picture.
int DrawnVideos(const ShownTiles& shown)
{
    std::vector<std::pair<std::string, std::string>> lines;
    shown.box->GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
    int drawn = 0;
    for (const auto& line : lines)
    {
        drawn += line.first == "Video" && line.second.find(" drawn ") != std::string::npos ? 1 : 0;
    }
    return drawn;
}

bool TileDrawn(const ShownTiles& shown)
{
    if (!shown.panel || !shown.panel->IsVisible())
    {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    shown.box->GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
    for (const auto& line : lines)
    {
        if (line.first == "Video" && line.second.rfind("640x480 drawn", 0) == 0)
        {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    if (argc < 3 || argc > 6)
    {
        std::fprintf(stderr, "usage: %s PANEL.png TILE.png [INVITE.png [CHOOSER.png [CALL.png]]]\n",
                     argv[0]);
        return 2;
    }
    const std::string panelPath = argv[1];
    const std::string tilePath = argv[2];
    const std::string invitePath = argc >= 4 ? argv[3] : "";
    const std::string chooserPath = argc >= 5 ? argv[4] : "";
    const std::string callPath = argc == 6 ? argv[5] : "";
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    ShownTiles shown;
    // The bar's preferences open a window in the program; drawn here as
    // they are there.
    klgui::VideoTileServices tileServices;
    tileServices.showPreferences = [](const std::string&) {};
    klgui::SetVideoTileServices(tileServices);
    const klhelper::ParticipantIdentifier ann(0x0A000002, 7);
    loop.Post(
        [&]
        {
            shown.mediator = std::make_shared<klgui::KLWidgetVideoMediator>(
                std::weak_ptr<klgui::IKLWidgetViewMac>());
            shown.mediator->CreateViewController(false, true);
            shown.box = shown.mediator->VideoViewController();
            const auto window = shown.box->GetWidgetWindow();
            // The organizer invites.
            shown.box->SetOrganizer(true);
            shown.box->AddVideoWithParticipantIdentifier(ann, ann.GetHigh());
            shown.box->RemoteVideoWithParticipantIdentifier(ann)->SetName(L"Ann");
            shown.box->AddPendingParticipant(L"Ben", {0x0A000003}, 4, std::nullopt);
            {
                kltest::ColourBarsPicture picture(640, 480);
                shown.box->NewFrame(std::make_shared<klgui::KLVideoFrame>(picture.frame, nullptr),
                                    ann);
            }
            shown.box->SetWidgetContentWidth(kltest::kShotPanelWidth);
            // Docked once to learn the strip's height, then in the panel
            // made for it.
            const auto sizing = kltest::PanelAboveBox("Video call", 0);
            shown.box->DockInPanel(sizing->GetNumber());
            shown.box->UpdateWidgetSize();
            const CSize size = shown.box->GetWidgetSize();
            shown.panel = kltest::PanelAboveBox("Video call", static_cast<double>(size.cy));
            shown.box->DockInPanel(shown.panel->GetNumber());
            shown.box->SetWidgetFrame(
                {0, 0, kltest::kShotPanelWidth, static_cast<double>(size.cy)});
            shown.panel->SetDockedWindows({window->GetNumber()});
            window->Show();
            shown.panel->Show();
        });
    int status = kltest::GrabWhenReady(
        loop, [&shown] { return TileDrawn(shown); },
        [&]
        {
            shown.panel->Print();
            const std::string box = std::to_string(shown.box->GetWidgetWindow()->GetNumber());
            return kltest::RunWindowCommand("grab " + std::to_string(shown.panel->GetNumber()) +
                                            " " + panelPath) &&
                   kltest::RunWindowCommand("snapshot " + box + " " + tilePath) &&
                   (invitePath.empty() || kltest::RunWindowCommand("press " + box + " Invite"));
        },
        [] { return std::string("the tile did not show the partner's picture in time"); });
    if (status == 0 && !invitePath.empty())
    {
        int turns = 0;
        status = kltest::GrabWhenReady(
            loop,
            [&]
            {
                const auto popover = shown.box->GetInvitePopover();
                return popover && popover->IsShown() && ++turns > 3;
            },
            [&]
            {
                const auto window = shown.box->GetInvitePopover()->GetWindow();
                window->Print();
                return kltest::RunWindowCommand("grab " + std::to_string(window->GetNumber()) +
                                                " " + invitePath);
            },
            [] { return std::string("Invite did not open the invitation popover"); });
    }
    std::shared_ptr<klgui::VideoChatContactChooser> chooser;
    if (status == 0 && !chooserPath.empty())
    {
        loop.Post(
            [&chooser]
            {
                chooser = klgui::VideoChatContactChooser::Create(
                    []
                    {
                        return std::vector<klgui::VideoChatInvitee>{
                            {L"Ann Muster (laptop)", 1000002, 77, ""},
                            {L"Build server", 1000009, 0, ""}};
                    },
                    [](const klgui::CMeetingPocketmeet::Invitation&) { return 0u; });
                chooser->Choose(L"m123456789", L"pw", nullptr);
            });
        int turns = 0;
        status = kltest::GrabWhenReady(
            loop, [&] { return chooser && chooser->GetWindow()->IsVisible() && ++turns > 3; },
            [&]
            {
                const auto window = chooser->GetWindow();
                window->Print();
                return kltest::RunWindowCommand("grab " + std::to_string(window->GetNumber()) +
                                                " " + chooserPath);
            },
            [] { return std::string("the contact chooser did not show"); });
    }
    chooser.reset();
    ShownTiles call;
    if (status == 0 && !callPath.empty())
    {
        loop.Post(
            [&call, &ann]
            {
                call.mediator = std::make_shared<klgui::KLWidgetVideoMediator>(
                    std::weak_ptr<klgui::IKLWidgetViewMac>());
                call.mediator->CreateViewController(false, true);
                call.box = call.mediator->VideoViewController();
                call.panel = call.box->GetWidgetWindow();
                call.box->SetOrganizer(true);
                call.box->AddVideoWithParticipantIdentifier(ann, ann.GetHigh());
                call.box->RemoteVideoWithParticipantIdentifier(ann)->SetName(L"Ann");
                kltest::ColourBarsPicture picture(640, 480);
                call.box->NewFrame(std::make_shared<klgui::KLVideoFrame>(picture.frame, nullptr),
                                   ann);
                // The own camera sends: its tile shows the live picture.
                call.box->SetSendingAllowed(true);
                call.box->SetSending(true);
                call.panel->Show();
            });
        status = kltest::GrabWhenReady(
            loop,
            [&call] { return call.panel && call.panel->IsVisible() && DrawnVideos(call) >= 2; },
            [&]
            {
                call.panel->Print();
                return kltest::RunWindowCommand("grab " + std::to_string(call.panel->GetNumber()) +
                                                " " + callPath);
            },
            []
            {
                return std::string(
                    "the video call's window did not show the partner and the own camera in time");
            });
    }
    if (call.box)
    {
        // The own camera stops before the program ends.
        call.box->Cleanup();
    }
    call = {};
    shown = {};
    klgui::SetVideoTileServices({});
    klplatform::StopDesktopView();
    return status;
}
