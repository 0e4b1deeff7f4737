#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/identity/SessionIdentifier.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kMeetingStartSession = 7740;
// Available and made at the start.
constexpr std::uint32_t kStartsWithTheMeeting = 1u | (1u << 8);

// A meeting session (mode 9) whose participant manager completes its
// synchronisation as the partner's last list command would; the main thread
// runs when the test says so.
class CClientMeetingStartTest : public kltest::ClientFixture
{
protected:
    CClientMeetingStartTest() : ClientFixture(kMeetingStartSession)
    {
        CClientControl::SetWidgetStateSource(
            [](const CServerClientBaseGUI&, bool, CClientControl::WidgetStates& states)
            {
                states = {{kWidgetTypeSessionList, kStartsWithTheMeeting},
                          {kWidgetTypeChat, kStartsWithTheMeeting}};
                return true;
            });
        MakeMeeting();
    }
    // A fresh meeting session, its participants not yet synchronised.
    void MakeMeeting()
    {
        param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = kMeetingStartSession;
        param->connectionMode = 9;
        param->meetingIdentifier = klhelper::MeetingIdentifier(std::wstring(L"m123-456-789"));
        param->meetingPassword = L"secret";
        param->GetParticipantManager()->SetMyParticipantIdentifier(
            klhelper::ParticipantIdentifier(2, kMeetingStartSession));
        client = kltest::TestableClient::Make(param);
    }
    ~CClientMeetingStartTest() override
    {
        // The meeting's remote screen closes with the session: left open, its
        // window would stay in the Windows menu of every later window.
        client->Close();
        mainThread.RunPending();
        if (const auto panel = std::dynamic_pointer_cast<ClientControlOSX>(client->GetControl()))
        {
            panel->Shutdown();
        }
        CWidgetManager::ReleaseInstance();
        CClientControl::SetWidgetStateSource(nullptr);
    }

    void Synchronise()
    {
        param->GetParticipantManager()->Received_MeetingCommand(
            kltest::ScriptedNetworkSide::SynchronizationComplete());
    }
    void RaiseOfSession(klshared::eEventType type, std::uint32_t session)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
    }
    static std::vector<WidgetType> MadeTypes(const kltest::RecordingWidgetFactory& made)
    {
        std::vector<WidgetType> types;
        for (std::size_t index = 0; index < made.MadeCount(); ++index)
        {
            types.push_back(made.Made(index)->GetType());
        }
        return types;
    }
    std::vector<std::uint32_t> DesktopStreams() const
    {
        std::vector<std::uint32_t> streams;
        for (const auto& desktop : client->GetRemoteDesktops())
        {
            streams.push_back(desktop->GetStreamID());
        }
        return streams;
    }

    kltest::ManualMainThread mainThread;
    std::shared_ptr<kltest::TestableClient> client;
};

const std::vector<WidgetType> kStartingWidgets = {kWidgetTypeSessionList, kWidgetTypeChat};

TEST_F(CClientMeetingStartTest, TheSynchronisedMeetingOpensItsScreenAndItsPanelsWidgetsOnce)
{
    kltest::RecordingWidgetFactory factory;
    // The router's participants hear no partner's connection information
    // unless somebody presents: the panel does not wait for it.
    Synchronise();
    mainThread.RunPending();
    EXPECT_EQ(DesktopStreams(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(MadeTypes(factory), kStartingWidgets);
    const auto panel = std::dynamic_pointer_cast<ClientControlOSX>(client->GetControl());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(factory.Made(0)->IsSessionAttached(client));
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_FALSE(panel->IsHidden()) << "the meeting's panel opens";

    // Later events start nothing twice: one screen, one set of widgets.
    client->SetConnectionInfoArrived(true);
    RaiseOfSession(klshared::EVENT_SERVER_INFO_RECEIVED, kMeetingStartSession);
    RaiseOfSession(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, kMeetingStartSession);
    mainThread.RunPending();
    EXPECT_EQ(DesktopStreams(), std::vector<std::uint32_t>{0});
    EXPECT_EQ(factory.MadeCount(), kStartingWidgets.size());
}

TEST_F(CClientMeetingStartTest, AllCapabilitiesOnlyAnnounceTheStartAndOtherSessionsStartNothing)
{
    kltest::RecordingWidgetFactory factory;
    kltest::EventRecorder started({klshared::EVENT_SESSION_MEETING_STARTED});
    client->SetConnectionInfoArrived(true);

    // Another session's events, and this one's before its participants are
    // synchronised, start nothing.
    RaiseOfSession(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED,
                   kMeetingStartSession + 1);
    RaiseOfSession(klshared::EVENT_SERVER_INFO_RECEIVED, kMeetingStartSession);
    mainThread.RunPending();
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_EQ(factory.MadeCount(), 0u);

    param->GetParticipantManager()->SetAllCapabilitiesMode(true);
    Synchronise();
    mainThread.RunPending();
    const auto raised = started.Take();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].second->GetInt(klshared::PROPERTY_SESSION_ID),
              static_cast<std::int32_t>(kMeetingStartSession));
    EXPECT_EQ(raised[0].second->GetInt(klshared::PROPERTY_MEETING_ID), 123456789);
    EXPECT_EQ(raised[0].second->GetString(klshared::PROPERTY_MEETING_PASSWORD), L"secret");
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_EQ(factory.MadeCount(), 0u);
    EXPECT_FALSE(client->GetControl());
}

TEST_F(CClientMeetingStartTest, ARemoteControlSessionStartsNoMeeting)
{
    param->connectionMode = 1;
    kltest::RecordingWidgetFactory factory;
    kltest::EventRecorder started({klshared::EVENT_SESSION_MEETING_STARTED});
    client->SetConnectionInfoArrived(true);
    Synchronise();
    mainThread.RunPending();
    EXPECT_TRUE(client->GetRemoteDesktops().empty());
    EXPECT_EQ(factory.MadeCount(), 0u);
    EXPECT_TRUE(started.Take().empty());
}

}  // namespace
}  // namespace klgui
