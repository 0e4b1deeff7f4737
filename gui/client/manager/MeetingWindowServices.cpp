// The meeting window's services in the running program: the meeting client
// starts the connection, the client sessions end or close it, and the user
// defaults keep the name.

#include "app/dispatch/MainThreadDispatcher.h"
#include "app/environment/UserNames.h"
#include "core/bytes/PropertyValue.h"
#include "core/identity/ParticipantIdentifier.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/MeetingCamera.h"
#include "gui/client/manager/MeetingWindowController.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/manager/SessionManagerMeetingClient.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/video/PartnerVideoSubscription.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/receiver/VoiceReceiver.h"
#include "media/voip/sender/VoiceSender.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLogin.h"
#include "session/login/LoginManager.h"
#include "session/media/SessionMedia.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

const wchar_t* const kMeetingNameSetting = L"Meeting_UserName";

// The process's meeting voice: the voice manager the sessions hand their
// voice to (the incoming side's, installed at start-up).
std::shared_ptr<klmultimedia::VoIPManager> MeetingVoice()
{
    return std::dynamic_pointer_cast<klmultimedia::VoIPManager>(
        klmultimedia::GetMediaServices().voip);
}

std::shared_ptr<CClient> MeetingSessionOf(std::uint32_t sessionID)
{
    const auto sessions = ClientSessions::Peek();
    return sessions ? sessions->FindSession(sessionID) : nullptr;
}

}  // namespace

MeetingWindowServices MeetingWindowServices::Product()
{
    MeetingWindowServices services;
    services.makeParam = [](const std::wstring& meeting)
    {
        return klshared::CreateConnectParamForMode(meeting, klshared::kMeetingConnection,
                                                   SessionManagerClient::GetInstance().get());
    };
    services.connect = [](const std::shared_ptr<klshared::CConnectParam>& param)
    { return SessionManagerMeetingClient::GetInstance()->Connect(param, nullptr); };
    services.leave = [](std::uint32_t sessionID)
    {
        if (const auto session = MeetingSessionOf(sessionID))
        {
            session->CloseByUser(false);
            return true;
        }
        // No session yet: the login still runs. Its end tells the network
        // side and waits for the login's thread.
        const auto logins = klshared::LoginManager::GetInstance();
        const auto login = sessionID != 0 && logins ? logins->FindLogin(sessionID) : nullptr;
        if (login)
        {
            login->SendLoginEndToGUI();
        }
        return login != nullptr;
    };
    services.readName = [] { return klshared::GetDefaultMeetingUserName(); };
    services.storeName = [](const std::wstring& name)
    {
        KLUserDefaults::GetKLUserDefaults()->SetObjectForKey(klhelper::PropertyValue(name),
                                                             kMeetingNameSetting);
    };
    services.post = [](std::function<void()> work)
    { MainThreadDispatcher::GetInstance()->Post(work); };
    services.watchSessionEnds = [](std::function<void(std::uint32_t)> ended)
    {
        return std::shared_ptr<void>(std::make_shared<boost::signals2::scoped_connection>(
            ClientSessions::GetInstance()->ConnectSessionGone(std::move(ended))));
    };
    services.listen = []() -> std::shared_ptr<void>
    {
        const auto voip = MeetingVoice();
        if (!voip)
        {
            return nullptr;
        }
        const auto receiver = voip->GetOrCreateVoiceReceiver();
        receiver->SetPlaybackEnabled(true);
        receiver->SetPlaybackState(true);
        return std::shared_ptr<void>(nullptr,
                                     [receiver](void*) { receiver->SetPlaybackState(false); });
    };
    // The sender lives while it is wanted here: its capture goes on between
    // a meeting's transmissions, as the sender keeps it.
    auto sender = std::make_shared<std::shared_ptr<klmultimedia::VoiceSender>>();
    services.transmitVoice = [sender](std::uint32_t sessionID, bool on)
    {
        const auto voip = MeetingVoice();
        auto living = voip ? voip->GetOrCreateVoiceSender() : nullptr;
        if (!living || !living->IsInitialised())
        {
            return false;
        }
        *sender = living;
        const auto session = static_cast<std::int32_t>(sessionID);
        if (on)
        {
            // The meeting's session is among those the sender takes.
            living->EnableSessions(true);
            living->StartTransmission(session);
        }
        else
        {
            living->StopTransmission(session);
        }
        return true;
    };
    services.speakerLevels = [](std::uint32_t)
    {
        const auto voip = MeetingVoice();
        const auto receiver = voip ? voip->GetVoiceReceiver() : nullptr;
        return receiver ? receiver->GetSpeakerLevels()
                        : std::map<klhelper::ParticipantIdentifier, int>();
    };
    services.timers = GuiTimerSource::MainLoop();
    services.watchVideo = [](const std::shared_ptr<klshared::CConnectParam>& param)
    {
        return std::static_pointer_cast<void>(std::make_shared<PartnerVideoSubscription>(
            param ? param->GetParticipantManager() : nullptr));
    };
    // The window's camera, as the video widget would hold it.
    auto camera = std::make_shared<MeetingCamera>();
    services.switchCamera = [camera](std::uint32_t sessionID, bool on, std::string& error)
    { return camera->Switch(MeetingSessionOf(sessionID), on, error); };
    return services;
}

}  // namespace klgui
