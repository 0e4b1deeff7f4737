#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/observers/CActivityObserver.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/RecordingClientTab.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace klgui
{
namespace client_lifecycle_test
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kLifecycleSession = 6530;
const ParticipantIdentifier kOwn(2, kLifecycleSession);
const ParticipantIdentifier kJoining(300, kLifecycleSession);

class CClientLifecycleTest : public kltest::ClientFixture
{
protected:
    CClientLifecycleTest() : ClientFixture(kLifecycleSession) {}

    void MakeClient(std::uint32_t mode)
    {
        param->connectionMode = mode;
        param->GetParticipantManager()->SetMyParticipantIdentifier(kOwn);
        client = kltest::TestableClient::Make(param);
    }
    void RaiseParticipantAdded(std::uint32_t session, const ParticipantIdentifier& participant)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                                       properties);
    }

    std::shared_ptr<kltest::TestableClient> client;
};

TEST_F(CClientLifecycleTest, AJoiningPartnersNameReachesTheLiveRemoteControlTabsOnly)
{
    MakeClient(1);
    const auto manager = param->GetParticipantManager();
    manager->SetSynchronisationRunning();
    manager->Received_MeetingCommand(Script::Participant(kJoining, 1, L"Joining partner"));
    const std::wstring shown = manager->GetParticipantDisplayName(kJoining, 32);
    ASSERT_NE(shown.find(L"Joining partner"), std::wstring::npos);

    const auto remoteControl = std::make_shared<kltest::RecordingClientTab>(1);
    const auto meeting = std::make_shared<kltest::RecordingClientTab>(3);
    const auto closed = std::make_shared<kltest::RecordingClientTab>(1);
    closed->Close(0);
    for (const auto& tab : {remoteControl, meeting, closed})
    {
        client->AddClientTab(tab);
    }

    // This side's own arrival and another session's participant name nobody.
    RaiseParticipantAdded(kLifecycleSession, kOwn);
    RaiseParticipantAdded(kLifecycleSession + 1, kJoining);
    EXPECT_TRUE(remoteControl->PartnerNames().empty());

    RaiseParticipantAdded(kLifecycleSession, kJoining);
    EXPECT_EQ(remoteControl->PartnerNames(), std::vector<std::wstring>{shown});
    EXPECT_TRUE(meeting->PartnerNames().empty());
    EXPECT_TRUE(closed->PartnerNames().empty());
}

TEST_F(CClientLifecycleTest, ThePartnersSoundStartsInRemoteControlAsWantedAndInMeetings)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        bool wanted;  // "MultiMedia\RemoteAudioReceiveEnabled"
        bool withReceiver;
        bool starts;
    };
    const Case cases[] = {
        {"remote control, wanted", 1, true, true, true},
        {"remote control, not wanted", 1, false, true, false},
        {"meeting, whatever the setting", 9, false, true, true},
        {"file transfer", 5, true, true, false},
        {"remote control without a receiver", 1, true, false, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        settings->SetProperty(klshared::UserSettingsKeys::MultiMedia_RemoteAudioReceiveEnabled,
                              klhelper::PropertyValue(each.wanted), true, klhelper::ChangedByLogic);
        MakeClient(each.mode);
        std::vector<std::vector<std::wstring>> seen;
        client->SetActivityObserverFactory(
            [&seen]
            {
                return std::make_shared<CActivityObserver>(
                    [&seen](const std::vector<std::wstring>& names,
                            const std::vector<CActivityObserver::DisplayText>&)
                    { seen.push_back(names); },
                    nullptr);
            });
        client->Init();
        const auto observer = client->GetActivityObserver();
        ASSERT_TRUE(observer);
        observer->FinishActivity(CClient::kActivityInitSession);
        seen.clear();
        const auto receiver = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
        client->SetRemoteAudioReceiver(each.withReceiver ? receiver : nullptr);

        client->StartRemoteAudio();

        EXPECT_EQ(receiver->enabled, each.starts);
        EXPECT_EQ(client->IsRemoteAudioEnabled(), each.starts);
        const std::vector<std::vector<std::wstring>> phases =
            each.starts ? std::vector<std::vector<std::wstring>>{{L"Initializing Audio"}, {}}
                        : std::vector<std::vector<std::wstring>>{};
        EXPECT_EQ(seen, phases);
        client.reset();
    }
}

TEST_F(CClientLifecycleTest, PointerInputFollowsTheMeetingsAccessRecordOrThePartnersOption)
{
    // Outside meetings: the partner's fifth input option, true until sent.
    MakeClient(1);
    EXPECT_TRUE(client->IsPointerInputAllowed());
    auto options = kltest::PartnerCommand(51);
    kltest::AddFlagParam(*options, 5, false);
    client->Received_KLCommand(options);
    EXPECT_FALSE(client->IsPointerInputAllowed());

    // In a meeting the option does not count: the meeting's record does.
    param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = kLifecycleSession;
    MakeClient(9);
    client->Received_KLCommand(options);
    EXPECT_TRUE(client->IsPointerInputAllowed());
    BCommand record(23, 4, nullptr);
    for (std::uint8_t value = 0; value <= 11; ++value)
    {
        record.AddParamUInt(value, value == 0 ? 3 : 2);
    }
    BCommand carrier(11, 6, nullptr);
    carrier.AddParam(1, record.Serialize());
    carrier.AddParamUInt(2, 2);
    param->GetParticipantManager()->ApplyAccessControlCommand(carrier);
    EXPECT_FALSE(client->IsPointerInputAllowed());
}

}  // namespace client_lifecycle_test
}  // namespace klgui
