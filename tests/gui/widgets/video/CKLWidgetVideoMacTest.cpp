#include "gui/widgets/video/CKLWidgetVideoMac.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/controls/KLOpenGLLayer.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/frame/KLVideoView.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"
#include "media/video/CCamera.h"
#include "media/video/capture/CameraCapture.h"
#include "platform/video/HeadlessCameraHardware.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/media/FakeMediaService.h"

namespace video_mac_test
{

using klgui::CKLWidgetVideoMac;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kVideoBit = CKLWidgetVideoMac::kOwnVideoChannel;

// A video chat (all capabilities, so the partners take video) of either
// side, with its own channel and a synchronised participant manager in
// which the own participant may send video unless told otherwise.
class VideoMacSession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<VideoMacSession> Make(std::uint32_t sessionID, int side,
                                                 bool videoRight = true)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = klshared::kMeetingConnection;
        auto session = std::make_shared<VideoMacSession>(param, side);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(session->Me());
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::SynchronizationComplete());
        manager->SetAllCapabilitiesMode(true);
        manager->AddOrUpdateParticipant(*Script::Participant(session->Me(), 0, L"Me"));
        if (videoRight)
        {
            manager->Received_MeetingCommand(Script::Rights(session->Me(), 4, 2));
        }
        return session;
    }

    VideoMacSession(std::shared_ptr<klshared::CConnectParam> param, int side)
        : CServerClientBaseGUI(std::move(param)), m_side(side)
    {
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    ParticipantIdentifier Me() const { return ParticipantIdentifier(7, GetSessionID()); }
    void Add(const ParticipantIdentifier& id, const std::wstring& name)
    {
        GetParticipantManager()->AddOrUpdateParticipant(*Script::Participant(id, 0, name));
    }
    bool SendsVideo() const
    {
        return GetConnectParam()->videoSending && (GetRawActiveAVChannels() & kVideoBit) != 0 &&
               GetLocalVideoSending();
    }

private:
    const int m_side;
};

// What left the sessions' channels: "stop <session>" for each stop-video
// command (checked byte for byte), "start <session>" for each session
// value 65 = 1.
std::vector<std::string> VideoCommands(kltest::FakeIpcEndpoint& endpoint)
{
    std::vector<std::string> seen;
    for (const auto& sent : endpoint.TakeSent())
    {
        const BCommand& command = sent.command;
        const std::uint32_t session = command.GetParamUInt(252).second;
        if (command.GetCommandType() == CKLWidgetVideoMac::kStopVideoCommandType)
        {
            EXPECT_EQ(command.GetParamUChar(BCommand::kParamCommandClass).second,
                      CKLWidgetVideoMac::kStopVideoCommandClass);
            EXPECT_EQ(command.GetParamUInt(245).second, 5u);
            const auto value = command.GetParam(1);
            EXPECT_EQ(value.Length(), 1u);
            EXPECT_EQ(value.Length() == 1 ? value.Data()[0] : 0, 2);
            EXPECT_EQ(command.GetParamUInt(251).second, 136u);
            seen.push_back("stop " + std::to_string(session));
        }
        else if (command.GetCommandType() == 13 && command.GetParamUInt(1).second == 65)
        {
            seen.push_back("start " + std::to_string(command.GetParamUInt(252).second));
        }
    }
    return seen;
}

class VideoMacTest : public ::testing::Test
{
protected:
    // The stand-in camera gives a picture only when the test steps it.
    VideoMacTest()
    {
        settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(7));
        Camera().SetPacing(klplatform::HeadlessCameraHardware::Pacing::Stepped);
    }
    ~VideoMacTest() override
    {
        widget.reset();
        klgui::CWidgetManager::ReleaseInstance();
        klgui::SetVideoWidgetServices({});
        Camera().Restore();
    }

    static klplatform::HeadlessCameraHardware& Camera()
    {
        return klplatform::HeadlessCameraHardware::Standin();
    }
    static bool StepCamera()
    {
        return Camera().StepStream(klplatform::HeadlessCameraHardware::kCameraUniqueId);
    }

    // The widget as the manager makes it for the session: its box exists
    // (expanded, so its content and camera are set up).
    std::shared_ptr<CKLWidgetVideoMac> MakeWidget(const std::shared_ptr<VideoMacSession>& session)
    {
        auto made = std::dynamic_pointer_cast<CKLWidgetVideoMac>(
            klgui::CWidgetManager::GetInstance()->CreateWidget(
                klgui::kWidgetTypeVideo, nullptr, session, false, false, false, false, -1, false));
        endpoint->TakeSent();
        return made;
    }
    std::shared_ptr<klgui::KLWidgetVideoViewController> Box() const
    {
        return std::dynamic_pointer_cast<klgui::KLWidgetVideoViewController>(
            widget->GetViewController());
    }
    // "<kind> <partner>" of the box's tiles other than the invite and own
    // tiles, in sort order.
    std::vector<std::string> Tiles() const
    {
        std::vector<std::string> tiles;
        for (const auto& tile : Box()->GetVideos())
        {
            if (const auto pending = std::dynamic_pointer_cast<klgui::KLWidgetVideoPending>(tile))
            {
                std::string ids;
                for (const std::uint32_t id : pending->GetQuorlixIds())
                {
                    ids += " " + std::to_string(id);
                }
                tiles.push_back("pending" + ids);
            }
            else if (const auto remote =
                         std::dynamic_pointer_cast<klgui::KLWidgetVideoRemote>(tile))
            {
                tiles.push_back("remote " + std::to_string(remote->GetIdentifier().GetHigh()));
            }
        }
        return tiles;
    }

    kltest::GuiSettingsFixture settings;
    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::FakeMediaService media;
    const ParticipantIdentifier ann{1000001, 11};
    const ParticipantIdentifier ben{1000002, 12};
    std::shared_ptr<CKLWidgetVideoMac> widget;
};

// In a video chat with the video right the own tile opens the camera for
// sending as it is made, and own video starts in the session with the
// camera's first picture (not before, and once); without the right there is
// no own tile, and a picture of the camera starts nothing.
TEST_F(VideoMacTest, InAVideoChatOwnVideoStartsWithTheCamerasFirstPicture)
{
    const auto session = VideoMacSession::Make(500, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    const auto locals = Box()->GetLocalVideos();
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_TRUE(locals.front()->IsCameraSending());
    EXPECT_FALSE(widget->IsVideoSending());
    EXPECT_TRUE(VideoCommands(*endpoint).empty());

    ASSERT_TRUE(StepCamera());
    EXPECT_TRUE(widget->IsSending());
    EXPECT_TRUE(session->SendsVideo());
    EXPECT_EQ(VideoCommands(*endpoint), std::vector<std::string>{"start 500"});
    ASSERT_TRUE(StepCamera());
    EXPECT_TRUE(VideoCommands(*endpoint).empty());
    widget.reset();

    const auto withoutRight = VideoMacSession::Make(501, klgui::kSessionKindOutgoing, false);
    widget = MakeWidget(withoutRight);
    EXPECT_TRUE(Box()->GetLocalVideos().empty());
    StepCamera();
    EXPECT_FALSE(withoutRight->SendsVideo());
    EXPECT_FALSE(widget->IsSending());
    EXPECT_TRUE(VideoCommands(*endpoint).empty());
}

// Own video goes on and off in every attached session: on holds the
// camera, sets the session's sending flag, its allowed and active own-video
// bits and tells the service (session value 65); a second start changes
// nothing more; off sends the stop-video command, clears the bit and lets
// the camera go, and a stop of a session without video still sends it.
TEST_F(VideoMacTest, OwnVideoIsSwitchedPerSessionWithTheStopVideoCommand)
{
    const auto session = VideoMacSession::Make(510, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    ASSERT_TRUE(widget->IsSendingAllowed());
    ASSERT_FALSE(widget->IsVideoSending());

    ASSERT_FALSE(klmultimedia::CCamera::GetInstance()) << "the widget makes no camera to look";
    widget->SetVideoSending(true);
    EXPECT_TRUE(klmultimedia::CCamera::GetInstance()) << "the widget holds the camera it sends";
    EXPECT_TRUE(session->SendsVideo());
    EXPECT_NE(session->GetAllowedAVChannels() & kVideoBit, 0u);
    EXPECT_TRUE(widget->IsVideoSending());
    widget->StartVideoForScb(session);
    EXPECT_EQ(VideoCommands(*endpoint), std::vector<std::string>{"start 510"});

    widget->ToggleVideoSending();
    EXPECT_FALSE(widget->IsVideoSending());
    EXPECT_EQ(session->GetRawActiveAVChannels() & kVideoBit, 0u);
    EXPECT_FALSE(session->GetLocalVideoSending());
    EXPECT_FALSE(klmultimedia::CCamera::GetInstance()) << "a camera nobody sends with ends";
    widget->StopVideoForScb(session);
    EXPECT_EQ(VideoCommands(*endpoint), (std::vector<std::string>{"stop 510", "stop 510"}));
}

// On the incoming side own video is one switch for all incoming sessions:
// on starts it in each, off stops it in each, and the widget counts as
// sending while any of them sends.
TEST_F(VideoMacTest, OnTheIncomingSideOwnVideoAppliesToAllIncomingSessions)
{
    const auto first = VideoMacSession::Make(520, klgui::kSessionKindIncoming);
    const auto second = VideoMacSession::Make(521, klgui::kSessionKindIncoming);
    klgui::VideoWidgetServices services;
    services.incomingSessions = [first, second] {
        return std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>>{first, second};
    };
    klgui::SetVideoWidgetServices(services);
    widget = MakeWidget(first);
    ASSERT_EQ(widget->GetSessionKind(), klgui::kSessionKindIncoming);

    widget->SetVideoSending(true);
    EXPECT_TRUE(first->SendsVideo());
    EXPECT_TRUE(second->SendsVideo());
    EXPECT_EQ(VideoCommands(*endpoint), (std::vector<std::string>{"start 520", "start 521"}));

    first->GetConnectParam()->videoSending = false;
    EXPECT_TRUE(widget->IsVideoSending()) << "the second session still sends";

    widget->SetVideoSending(false);
    EXPECT_FALSE(second->SendsVideo());
    EXPECT_FALSE(widget->IsVideoSending());
    EXPECT_EQ(VideoCommands(*endpoint), (std::vector<std::string>{"stop 520", "stop 521"}));
}

// Without the video right nothing starts; a right withdrawn while video
// runs switches it off; a partner without video support is logged and
// gets nothing.
TEST_F(VideoMacTest, OwnVideoNeedsTheRightAndAPartnerThatTakesVideo)
{
    const auto withoutRight = VideoMacSession::Make(530, klgui::kSessionKindOutgoing, false);
    widget = MakeWidget(withoutRight);
    ASSERT_FALSE(widget->IsSendingAllowed());
    widget->SetVideoSending(true);
    EXPECT_FALSE(withoutRight->SendsVideo());
    EXPECT_TRUE(VideoCommands(*endpoint).empty());
    widget.reset();

    const auto session = VideoMacSession::Make(531, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    widget->SetVideoSending(true);
    EXPECT_TRUE(session->SendsVideo());
    session->GetParticipantManager()->Received_MeetingCommand(Script::Rights(session->Me(), 4, 0));
    EXPECT_FALSE(widget->IsSendingAllowed());
    EXPECT_FALSE(session->SendsVideo());
    EXPECT_EQ(VideoCommands(*endpoint), (std::vector<std::string>{"start 531", "stop 531"}));

    // A remote-control session's partner that announced no video (a
    // meeting always takes it).
    const auto oldPartner = VideoMacSession::Make(532, klgui::kSessionKindOutgoing);
    oldPartner->GetParticipantManager()->SetAllCapabilitiesMode(false);
    oldPartner->GetConnectParam()->SetConnectionMode(klshared::kRemoteControlConnection);
    kltest::LogFileCapture log;
    widget->StartVideoForScb(oldPartner);
    EXPECT_EQ(oldPartner->GetRawActiveAVChannels() & kVideoBit, 0u);
    EXPECT_TRUE(VideoCommands(*endpoint).empty());
    EXPECT_TRUE(log.Contains("Video Widget: Partner doesn't support Video"));
}

// The camera's state: a failed camera without a device switches own video
// off and asks for a camera; a failed one with a device reports the error;
// an initialised one without a device (flags 5) reports nothing. The state
// announced before the box existed is dropped.
TEST_F(VideoMacTest, TheCameraStateDecidesTheMessage)
{
    const auto session = VideoMacSession::Make(540, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    const std::wstring before = Box()->GetVideoMessage();
    const struct
    {
        const char* name;
        int flags;
        const wchar_t* message;
        bool sendingAfter;
    } cases[] = {
        {"initialised without device", 5, nullptr, true},
        {"failed with a device", 2, L"IDS_VIDEO_INIT_ERROR", true},
        {"failed without a device", 6, L"IDS_VIDEO_PLEASE_CONNECT_CAMERA", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        widget->SetVideoSending(true);
        Box()->ReportMessage(before);
        kltest::FakeMediaService::SendCameraState(c.flags);
        EXPECT_EQ(Box()->GetVideoMessage(), c.message ? TranslateStringID(c.message) : before);
        EXPECT_EQ(session->SendsVideo(), c.sendingAfter);
    }
}

// A remote participant gets one tile, which replaces the pending tile of
// its partner ID (the invited partner joined); the pending tile of
// another partner stays until its invitation is withdrawn; a participant
// that leaves takes its tile along.
TEST_F(VideoMacTest, APendingJoinerIsReplacedByItsParticipantsTile)
{
    const auto session = VideoMacSession::Make(550, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    widget->AddVideoOfPendingParticipant({static_cast<std::uint32_t>(ann.GetHigh())}, L"Ann", 3,
                                         std::nullopt, "");
    widget->AddVideoOfPendingParticipant({static_cast<std::uint32_t>(ben.GetHigh())}, L"Ben", 4,
                                         std::nullopt, "");
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"pending 1000001", "pending 1000002"}));

    session->Add(ann, L"Ann");
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"pending 1000002", "remote 1000001"}));
    widget->AddParticipant(ann);
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"pending 1000002", "remote 1000001"}));

    widget->VideoMediator()->CancelInvitationRequest(4,
                                                     {static_cast<std::uint32_t>(ben.GetHigh())});
    session->GetParticipantManager()->Received_MeetingCommand(Script::RemoveParticipant(ann));
    EXPECT_TRUE(Tiles().empty());
}

// Pictures reach a participant's tile only after that participant's first
// key frame; another participant's key frame opens nothing for it.
TEST_F(VideoMacTest, APicturePassesOnlyAfterItsParticipantsKeyFrame)
{
    const auto session = VideoMacSession::Make(560, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    media.StartVideo(session, ann);
    media.StartVideo(session, ben);
    const auto tileOf = [this](const ParticipantIdentifier& participant)
    { return Box()->RemoteVideoWithParticipantIdentifier(participant); };
    ASSERT_TRUE(tileOf(ann));
    ASSERT_TRUE(tileOf(ben));

    media.SendFrame(ann, false);
    EXPECT_FALSE(tileOf(ann)->GetCurrentFrame());
    media.SendFrame(ann, true);
    ASSERT_TRUE(tileOf(ann)->GetCurrentFrame());
    media.SendFrame(ben, false);
    EXPECT_FALSE(tileOf(ben)->GetCurrentFrame());
    media.SendFrame(ben, true);
    EXPECT_TRUE(tileOf(ben)->GetCurrentFrame());

    media.StopVideo(ann);
    EXPECT_TRUE(tileOf(ann)->IsVideoStopped());
}

// A participant's decoded pictures are converted into the few frames its
// tile and layer let go of: a long run of pictures takes no frame per
// picture, and a frame still held shows its own picture, never a later
// one's.
TEST_F(VideoMacTest, AParticipantsPicturesReuseTheFramesItsTileLetGoOf)
{
    const auto session = VideoMacSession::Make(561, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    media.StartVideo(session, ann);
    const auto tile = Box()->RemoteVideoWithParticipantIdentifier(ann);
    ASSERT_TRUE(tile);
    std::set<const klmultimedia::CVideoFrame*> frames;
    std::shared_ptr<klgui::KLVideoFrame> held;
    constexpr int kHeldPicture = 5;
    const auto shadeOf = [](int picture) { return static_cast<std::uint8_t>(40 + picture * 7); };
    for (int picture = 0; picture < 24; ++picture)
    {
        media.SendFrame(ann, picture == 0, shadeOf(picture));
        const std::shared_ptr<klgui::KLVideoFrame> current = tile->GetCurrentFrame();
        ASSERT_TRUE(current && current->GetFrame());
        frames.insert(current->GetFrame().get());
        // One picture stays held, as a slow viewer would hold it.
        if (picture == kHeldPicture)
        {
            held = current;
        }
    }
    // The held one, the one shown and the next one's.
    EXPECT_LE(frames.size(), 3u);
    EXPECT_EQ(held->GetFrame()->GetBuffer()[0], shadeOf(kHeldPicture));
    EXPECT_EQ(tile->GetCurrentFrame()->GetFrame()->GetBuffer()[0], shadeOf(23));
}

// The widget's header menu is its box's: the column choices with the
// current one checked, and a choice made there reaches the box.
TEST_F(VideoMacTest, TheHeaderMenuIsTheBoxsColumnsAndCamera)
{
    const auto session = VideoMacSession::Make(560, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    std::vector<std::wstring> titles;
    for (const klgui::WidgetMenuEntry& entry : widget->GetMenuItems())
    {
        titles.push_back(entry.titleId + (entry.selected ? L" (on)" : L""));
    }
    EXPECT_EQ(titles,
              (std::vector<std::wstring>{L"IDS_HALF_VIDEO", L"IDS_FULL_VIDEO",
                                         L"IDS_AUTO_VIDEO (on)", L"", L"IDS_CAMERA_SETTINGS"}));

    widget->OnWidgetMenuItem(klgui::KLWidgetVideoViewController::kMenuFullVideo);
    EXPECT_EQ(Box()->GetForcedNumberOfColumns(), 1u);
}

// The bar's Chat, Phone conference and File box open the session's widget
// of that kind (made when missing); the widget holds a video chat.
TEST_F(VideoMacTest, TheBarOpensTheSessionsWidgets)
{
    using VideoBox = klgui::KLWidgetVideoViewController;
    const auto session = VideoMacSession::Make(561, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    EXPECT_TRUE(widget->IsVideoChatRunning());
    const auto window = Box()->GetWidgetWindow();
    const struct
    {
        const char* button;
        klgui::WidgetType type;
    } cases[] = {
        {VideoBox::kChatButton, klgui::kWidgetTypeChat},
        {VideoBox::kPhoneConferenceButton, klgui::kWidgetTypeAudioConference},
        {VideoBox::kFileBoxButton, klgui::kWidgetTypeFileShare},
    };
    const auto manager = klgui::CWidgetManager::GetInstance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        EXPECT_FALSE(manager->GetWidget(c.type, session));
        ASSERT_TRUE(window->GetContentView()->PressText(c.button));
        EXPECT_TRUE(manager->GetWidget(c.type, session));
    }
    // In a video chat the organizer shares the screen unless it presents
    // already: then there is nothing to take over.
    Box()->SetOrganizer(true);
    ASSERT_TRUE(Box()->IsShareScreenEnabled());
    std::vector<std::pair<std::string, std::string>> lines;
    const auto shareLine = [&window, &lines]
    {
        lines.clear();
        window->GetContentView()->AppendPrintedLines(lines);
        for (const auto& line : lines)
        {
            if (line.first == std::string("Button ") + VideoBox::kShareScreenButton)
            {
                return line.second;
            }
        }
        return std::string();
    };
    EXPECT_EQ(shareLine().find("disabled"), std::string::npos) << shareLine();
    Box()->SetPresenter(true);
    EXPECT_TRUE(Box()->IsShareScreenEnabled());
    EXPECT_NE(shareLine().find("disabled"), std::string::npos) << shareLine();
}

// "Invite contact" in a video chat asks the contact chooser through the
// invite notification; the entry it chose comes back as a pending tile
// under its request number. Without a chooser, or in a meeting, the button
// says why it cannot act.
TEST_F(VideoMacTest, InviteContactAsksTheChooserAndShowsTheChosenPartnerPending)
{
    using Popover = klgui::KLWidgetVideoInvitePopoverViewController;
    klgui::VideoWidgetServices services;
    services.isLoggedIn = [] { return true; };
    bool chooser = false;
    services.canChooseContacts = [&chooser] { return chooser; };
    klgui::SetVideoWidgetServices(services);
    const auto session = VideoMacSession::Make(562, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    Box()->SetOrganizer(true);
    Box()->InviteToVideoCall();
    EXPECT_EQ(Box()->GetInvitePopover()->GetWindow()->GetButtonUnavailableReason(
                  Popover::kInviteContactButton),
              Popover::kNoContactChooserReason);

    chooser = true;
    klgui::KLWidgetVideoMediator::InviteCallback asked;
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto observer =
        center.AddObserver(klgui::KLWidgetVideoMediator::kVideoChatInviteNotification,
                           [&asked](const klgui::Notification& notification)
                           {
                               asked = std::any_cast<klgui::KLWidgetVideoMediator::InviteCallback>(
                                   notification.userInfo.at(
                                       klgui::KLWidgetVideoMediator::kVideoChatInviteCallbackKey));
                           });
    Box()->InviteToVideoCall();
    const auto window = Box()->GetInvitePopover()->GetWindow();
    ASSERT_TRUE(window->Press(Popover::kInviteContactButton));
    center.RemoveObserver(observer);
    ASSERT_TRUE(asked);
    klgui::VideoInviteeContact ann;
    ann.kind = klgui::VideoInviteeContact::kKindContact;
    ann.displayName = L"Ann";
    ann.accountID = 77;
    ann.computers = {{1000002, false}};
    asked(false, 0, ann);
    EXPECT_TRUE(Tiles().empty());
    asked(true, 63, ann);
    EXPECT_EQ(Tiles(), (std::vector<std::string>{"pending 1000002"}));

    // A meeting invites its contacts from the participant list.
    session->GetParticipantManager()->SetAllCapabilitiesMode(false);
    Box()->InviteToVideoCall();
    EXPECT_EQ(Box()->GetInvitePopover()->GetWindow()->GetButtonUnavailableReason(
                  Popover::kInviteContactButton),
              Popover::kMeetingContactsReason);
}

// The own tile shows the camera's live picture while it sends, and the
// participant's picture while it does not.
TEST_F(VideoMacTest, TheOwnTileShowsTheCamerasLivePictureWhileSending)
{
    const auto session = VideoMacSession::Make(563, klgui::kSessionKindOutgoing);
    widget = MakeWidget(session);
    const auto locals = Box()->GetLocalVideos();
    ASSERT_EQ(locals.size(), 1u);
    const auto local = locals.front();
    const auto tile = klgui::KLWidgetVideoLocalViewController::Create();
    tile->SetRepresentedObject(local);
    const auto layer = tile->GetCaptureView()->GetOpenGLLayer();
    EXPECT_FALSE(layer->CopyNextPixelBuffer());

    ASSERT_TRUE(local->IsCameraSending());
    ASSERT_TRUE(StepCamera());
    ASSERT_TRUE(local->GetPreviewFrame());
    EXPECT_FALSE(tile->GetCaptureView()->IsHidden());
    const auto shown = layer->CopyNextPixelBuffer();
    ASSERT_TRUE(shown);
    const auto capture = local->GetCameraCapture();
    EXPECT_EQ(static_cast<int>(shown->GetWidth()), capture->Width());
    EXPECT_EQ(static_cast<int>(shown->GetHeight()), capture->Height());

    // Not sending: the picture of the participant instead.
    local->SetCameraSending(false);
    EXPECT_TRUE(tile->GetCaptureView()->IsHidden());
    tile->SetRepresentedObject(nullptr);
}

}  // namespace video_mac_test
