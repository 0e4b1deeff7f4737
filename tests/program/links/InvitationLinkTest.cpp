#include "program/links/InvitationLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/identity/SessionIdentifier.h"
#include "gui/contacts/invite/InvitationServices.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "gui/widgets/video/KLWidgetVideoViewController.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/media/FakeMediaService.h"

namespace invitation_link_test
{

using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

// The outgoing side's meeting session, as a video chat (all capabilities)
// or a meeting.
class LinkMeetingSession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<LinkMeetingSession> Make(std::uint32_t sessionID)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = klshared::kMeetingConnection;
        param->meetingIdentifier = klhelper::MeetingIdentifier(L"m123456789");
        param->meetingPassword = L"pw";
        auto session = std::make_shared<LinkMeetingSession>(param);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        const ParticipantIdentifier me(7, sessionID);
        manager->SetMyParticipantIdentifier(me);
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::SynchronizationComplete());
        manager->SetAllCapabilitiesMode(true);
        manager->AddOrUpdateParticipant(*Script::Participant(me, 0, L"Me"));
        return session;
    }

    explicit LinkMeetingSession(std::shared_ptr<klshared::CConnectParam> param)
        : CServerClientBaseGUI(std::move(param))
    {
    }
    int GetEndpointSide() const override { return klgui::kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
};

class InvitationLinkTest : public ::testing::Test
{
protected:
    InvitationLinkTest()
    {
        settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(7));
        klgui::VideoWidgetServices video;
        video.invitePartner =
            [this](const klgui::VideoMeetingInvitation& invitation) -> std::optional<std::int32_t>
        {
            sent.push_back(invitation);
            return 90;
        };
        klgui::SetVideoWidgetServices(video);
        klgui::FillVideoChatInvitations(
            services, [this] { return outgoing; }, [this] { return held; });
    }
    ~InvitationLinkTest() override
    {
        widget.reset();
        klgui::CWidgetManager::ReleaseInstance();
        klgui::SetVideoWidgetServices({});
    }
    void MakeWidget()
    {
        widget = std::dynamic_pointer_cast<klgui::CKLWidgetVideoMac>(
            klgui::CWidgetManager::GetInstance()->CreateWidget(
                klgui::kWidgetTypeVideo, nullptr, outgoing, false, false, false, false, -1, false));
        ASSERT_TRUE(widget);
    }
    std::size_t PendingTiles() const
    {
        const auto box = std::dynamic_pointer_cast<klgui::KLWidgetVideoViewController>(
            widget->GetViewController());
        std::size_t pending = 0;
        for (const auto& tile : box->GetVideos())
        {
            pending += std::dynamic_pointer_cast<klgui::KLWidgetVideoPending>(tile) ? 1 : 0;
        }
        return pending;
    }

    kltest::GuiSettingsFixture settings;
    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::FakeMediaService media;
    klgui::InvitationServices services;
    std::shared_ptr<klgui::CServerClientBaseGUI> outgoing;
    std::shared_ptr<klgui::CServerClientBaseGUI> held;
    std::shared_ptr<klgui::CKLWidgetVideoMac> widget;
    std::vector<klgui::VideoMeetingInvitation> sent;
};

// Without the outgoing meeting no chat runs, nobody is asked back and the
// chat has no meeting; a meeting this machine holds is still one to invite
// into.
TEST_F(InvitationLinkTest, WithoutTheOutgoingMeetingNoChatRuns)
{
    held = LinkMeetingSession::Make(700);
    EXPECT_FALSE(services.isVideoChatRunning(false));
    EXPECT_FALSE(services.isVideoChatRunning(true));
    EXPECT_FALSE(services.inviteIntoVideoChat(1000002));
    EXPECT_FALSE(services.currentMeeting(true));
    const auto meeting = services.currentMeeting(false);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->password, L"pw");
    services.removePendingVideoPartner(1000002);
    EXPECT_TRUE(sent.empty());
}

// With the outgoing meeting's video widget: the chat runs while the
// session is one of all capabilities, a refused partner's pending tile
// goes, and the partner who asked to join is asked back with the
// counter-invitation mark into the chat.
TEST_F(InvitationLinkTest, TheOutgoingMeetingsVideoWidgetAnswersForTheChat)
{
    outgoing = LinkMeetingSession::Make(701);
    EXPECT_TRUE(services.isVideoChatRunning(false));
    EXPECT_FALSE(services.isVideoChatRunning(true));
    MakeWidget();
    EXPECT_TRUE(services.isVideoChatRunning(true));
    const auto meeting = services.currentMeeting(true);
    ASSERT_TRUE(meeting);
    EXPECT_EQ(meeting->number,
              static_cast<std::uint32_t>(klhelper::MeetingIdentifier(L"m123456789").GetNumber()));

    ASSERT_TRUE(services.inviteIntoVideoChat(1000002));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].partnerID, 1000002u);
    EXPECT_TRUE(sent[0].flag);
    EXPECT_TRUE(sent[0].videoChat);
    EXPECT_EQ(PendingTiles(), 1u);
    services.removePendingVideoPartner(1000003);
    EXPECT_EQ(PendingTiles(), 1u);
    services.removePendingVideoPartner(1000002);
    EXPECT_EQ(PendingTiles(), 0u);

    // A meeting that is no video chat asks nobody back.
    outgoing->GetParticipantManager()->SetAllCapabilitiesMode(false);
    EXPECT_FALSE(services.isVideoChatRunning(true));
    EXPECT_FALSE(services.inviteIntoVideoChat(1000002));
    EXPECT_EQ(sent.size(), 1u);
}

}  // namespace invitation_link_test
