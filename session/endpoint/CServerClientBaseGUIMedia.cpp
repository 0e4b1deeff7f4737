// The media and recording-permission commands of a session endpoint: decoder
// parameters, camera frames and their acknowledgements, voice commands,
// audio-activity reports, media-channel resets and the question whether a
// participant may be recorded.
#include <atomic>
#include <optional>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "session/CEventProperties.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

enum MediaCommandType : std::uint8_t
{
    MediaDecoderParameters = 41,
    MediaVoice43 = 43,
    MediaConsumed46 = 46,
    MediaAudioActive = 50,
    MediaVoice54 = 54,
    MediaConsumed70 = 70,
    MediaVoice84 = 84,
    MediaVoice87 = 87,
    MediaCloudStorageFile = 88,
};

enum MediaCodec : std::uint32_t
{
    MediaCodecSpeex = 1,
    MediaCodecTheora = 4,
    MediaCodecOpus = 6,
};

constexpr std::uint8_t kMediaParamCodec = 1;
constexpr std::uint8_t kMediaParamAudioActive = 9;
constexpr std::uint8_t kMediaParamResetRequest = 8;
// The receiver's conditions of the audio-active command, handed to the
// quality tracker as they came (a Boolean, then four u32).
constexpr std::uint8_t kMediaParamQuality2 = 2;
constexpr std::uint8_t kMediaParamQuality3 = 3;
constexpr std::uint8_t kMediaParamQuality4 = 4;
constexpr std::uint8_t kMediaParamQuality5 = 5;
constexpr std::uint8_t kMediaParamQuality6 = 6;
constexpr std::uint8_t kMediaSessionClass = 4;
// Frame acknowledgements travel on the media channel, everything else on
// the session channel; both to the network side.
constexpr std::uint32_t kMediaAckFlags = 192;
constexpr std::uint32_t kMediaAnswerFlags = 136;
constexpr std::uint32_t kMediaDestination = 1;
constexpr std::uint32_t kMediaFileTransferMode = 5;
constexpr std::uint32_t kMediaVpnMode = 6;
constexpr std::uint32_t kMediaPlaybackMode = 7;
constexpr std::uint32_t kMediaDisplayNameOptions = 60;

ParticipantIdentifier MediaSender(const BCommand& command)
{
    return klhelper::DeserializeParticipantIdentifier(
        command.GetParam(klhelper::BCommand::kParamParticipant));
}

std::wstring MediaParticipantText(const ParticipantIdentifier& participant)
{
    return std::to_wstring(participant.ToInt64());
}

// Media commands arrive many times a second: a missing media layer is said
// once per kind, not per packet.
void WarnMissingMedia(std::atomic<bool>& said, const wchar_t* text)
{
    if (!said.exchange(true))
    {
        klhelper::Log(text, klhelper::LogLevelWarning);
    }
}

std::atomic<bool> g_saidNoVoice{false};
std::atomic<bool> g_saidNoVideo{false};

template <typename T>
std::optional<T> PresentValue(const std::pair<std::uint32_t, T>& read)
{
    return read.first != 0 ? std::optional<T>(read.second) : std::nullopt;
}

}  // namespace

bool CServerClientBaseGUI::HandleReceivedCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    if (HandleMediaCommand(command) || ForwardClassicFileTransferCommand(command))
    {
        return true;
    }
    return command->GetCommandType() == MediaCloudStorageFile &&
           PostCloudStorageFileNotice(command);
}

bool CServerClientBaseGUI::HandleDirectCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command ||
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second !=
            kMediaSessionClass ||
        !HandleMediaCommand(command))
    {
        return false;
    }
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() != kMediaPlaybackMode)
    {
        OnMediaCommandHandled(command);
    }
    return true;
}

bool CServerClientBaseGUI::HandleMediaCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const std::uint8_t type = command->GetCommandType();
    switch (type)
    {
        case MediaDecoderParameters:
            HandleDecoderParameters(*command);
            return true;
        case klshared::mediacommand::reset::kType:
            HandleMediaChannelReset(*command);
            return true;
        case klshared::mediacommand::videoframe::kType:
            HandleVideoFrame(*command);
            return true;
        case klshared::mediacommand::videoframeack::kType:
            HandleVideoFrameAck(*command);
            return true;
        case MediaAudioActive:
            HandleAudioActive(*command);
            ForwardToVoiceReceiver(command);
            return true;
        case klshared::mediacommand::recordingpermission::kType:
            HandleRecordingPermission(*command);
            return true;
        case MediaConsumed46:
        case MediaConsumed70:
            return true;
        case MediaVoice43:
        case MediaVoice54:
            ForwardToVoiceReceiver(command);
            return true;
        default:
            if (type >= MediaVoice84 && type <= MediaVoice87)
            {
                ForwardToVoiceReceiver(command);
                return true;
            }
            return false;
    }
}

void CServerClientBaseGUI::HandleDecoderParameters(const BCommand& command)
{
    const auto connectParam = GetConnectParam();
    if (connectParam && (connectParam->GetConnectionMode() == kMediaFileTransferMode ||
                         connectParam->GetConnectionMode() == kMediaVpnMode))
    {
        return;
    }
    const ParticipantIdentifier sender = MediaSender(command);
    const std::uint32_t codec = command.GetParamUInt(kMediaParamCodec).second;
    switch (codec)
    {
        case MediaCodecSpeex:
            ForwardToVoiceReceiver(std::make_shared<BCommand>(command));
            MarkMediaStarted(sender);
            ShowMediaWidgetOutsidePlayback(connectParam);
            break;
        case MediaCodecTheora:
        {
            const auto channels = GetMultiMediaChannels(true);
            if (!channels)
            {
                return;
            }
            channels->EnsureChannel(sender);
            std::wstring suffix;
            if (const auto video = channels->GetVideoChannel(sender))
            {
                video->SetSession(m_self);
                video->SetDecoderParameters(command);
                suffix = L" (reinit)";
            }
            else if (const std::shared_ptr<CServerClientBaseGUI> self = m_self.lock())
            {
                // The interface installs the channels' factory at start-up;
                // a process without one (a test, a tool) drops camera video.
                const auto factory = klmultimedia::GetMediaServices().videoSinks;
                if (!factory)
                {
                    WarnMissingMedia(g_saidNoVideo,
                                     L"SCB: no video channels in this process, camera video is "
                                     L"dropped");
                }
                channels->SetVideoChannel(
                    sender,
                    factory ? factory->CreateVideoChannel(connectParam, self, command) : nullptr);
                MarkMediaStarted(sender);
            }
            klhelper::Log(
                klhelper::LogFormat(L"SCB: Received Video Decoder Parameter Packet from %1%%2%") %
                    MediaParticipantText(sender) % suffix,
                klhelper::LogLevelInfo);
            break;
        }
        case MediaCodecOpus:
            MarkMediaStarted(sender);
            ShowMediaWidgetOutsidePlayback(connectParam);
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"SCB: Remote Site %1% is using unsupported Codec "
                                              L"Type %2%. Discarding packet.") %
                              MediaParticipantText(sender) % codec,
                          klhelper::LogLevelError);
            break;
    }
}

void CServerClientBaseGUI::ShowMediaWidgetOutsidePlayback(
    const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    // A recording being played back has no conference to show.
    if (connectParam && connectParam->GetConnectionMode() != kMediaPlaybackMode)
    {
        ShowMediaWidget();
    }
}

void CServerClientBaseGUI::MarkMediaStarted(const ParticipantIdentifier& participant)
{
    {
        std::lock_guard<std::mutex> lock(m_startedMediaMutex);
        if (!m_startedMedia.insert(participant).second)
        {
            return;
        }
    }
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(GetSessionID()));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
    GetHub()->RaiseEvent(klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED, properties);
}

bool CServerClientBaseGUI::HasMediaStarted(const ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_startedMediaMutex);
    return m_startedMedia.count(participant) != 0;
}

void CServerClientBaseGUI::HandleMediaChannelReset(const BCommand& command)
{
    const auto channels = GetMultiMediaChannels(false);
    if (!channels)
    {
        return;
    }
    const auto all = command.GetParamBool(klshared::mediacommand::reset::kParamAll);
    if (all.first != 0 && all.second)
    {
        channels->RemoveAll();
        return;
    }
    channels->ResetVideoChannel(
        MediaSender(command),
        command.GetParamUChar(klshared::mediacommand::reset::kParamFlags).second);
}

void CServerClientBaseGUI::ForwardToVoiceReceiver(const std::shared_ptr<BCommand>& command)
{
    std::shared_ptr<klmultimedia::IVoiceReceiver> receiver;
    {
        std::lock_guard<std::mutex> lock(m_mediaMutex);
        receiver = m_voiceReceiver;
    }
    if (!receiver)
    {
        const auto voip = klmultimedia::GetMediaServices().voip;
        receiver = voip ? voip->GetOrCreateVoiceReceiver(GetSessionID()) : nullptr;
        if (!receiver)
        {
            WarnMissingMedia(g_saidNoVoice, L"SCB: no voice receiver available, voice is dropped");
            return;
        }
        std::lock_guard<std::mutex> lock(m_mediaMutex);
        m_voiceReceiver = receiver;
    }
    receiver->HandleVoiceCommand(command);
}

void CServerClientBaseGUI::HandleVideoFrame(const BCommand& command)
{
    const ParticipantIdentifier sender = MediaSender(command);
    // The sender paces its camera by these: every frame is acknowledged,
    // decoded or not.
    BCommand ack(klshared::mediacommand::videoframeack::kType, sender);
    ack.AddParamUInt(
        klshared::mediacommand::videoframeack::kParamSequence,
        command.GetParamUInt(klshared::mediacommand::videoframe::kParamSequence).second);
    if (const auto socket = GetPseudoSocket())
    {
        socket->Send(ack, kMediaAckFlags, kMediaDestination, nullptr, 0);
    }
    const auto channels = GetMultiMediaChannels(true);
    if (!channels)
    {
        return;
    }
    channels->EnsureChannel(sender);
    if (const auto video = channels->GetVideoChannel(sender))
    {
        video->SetSession(m_self);
        video->DecodeFrame(command.GetParam(klshared::mediacommand::videoframe::kParamFrame));
    }
}

void CServerClientBaseGUI::HandleVideoFrameAck(const BCommand& command)
{
    if (const auto camera = klmultimedia::GetMediaServices().camera)
    {
        camera->FrameAcknowledged(
            GetSessionID(), MediaSender(command),
            command.GetParamUInt(klshared::mediacommand::videoframeack::kParamSequence).second);
    }
}

void CServerClientBaseGUI::HandleAudioActive(const BCommand& command)
{
    const ParticipantIdentifier sender = MediaSender(command);
    if (const auto channels = GetMultiMediaChannels(true))
    {
        channels->EnsureChannel(sender);
    }
    const auto active = command.GetParamBool(kMediaParamAudioActive);
    if (active.first != 0)
    {
        const std::wstring who =
            command.HasParam(klhelper::BCommand::kParamParticipant)
                ? MediaParticipantText(sender)
                : std::to_wstring(GetConnectParam() ? GetConnectParam()->partnerID : 0);
        klhelper::Log(klhelper::LogFormat(L"SCB: Received AudioActive from %1%. Audio active=%2%") %
                          who % (active.second ? 1 : 0),
                      klhelper::LogLevelInfo);
    }
    const bool sendingVideo = GetLocalVideoSending();
    klmultimedia::QualityReport report;
    report.sessionID = GetSessionID();
    report.participant = sender;
    report.audioActive = PresentValue(active);
    std::optional<bool> resetRequest;
    // Only a side that sends video has use for the receiver's conditions.
    if (sendingVideo)
    {
        report.value2 = PresentValue(command.GetParamBool(kMediaParamQuality2));
        report.value5 = PresentValue(command.GetParamUInt(kMediaParamQuality5));
        report.value6 = PresentValue(command.GetParamUInt(kMediaParamQuality6));
        report.value3 = PresentValue(command.GetParamUInt(kMediaParamQuality3));
        report.value4 = PresentValue(command.GetParamUInt(kMediaParamQuality4));
        resetRequest = PresentValue(command.GetParamBool(kMediaParamResetRequest));
    }
    const klmultimedia::MediaServices services = klmultimedia::GetMediaServices();
    const bool changed = services.qualityTracker && services.qualityTracker->SetAudioActive(report);
    if (!sendingVideo)
    {
        return;
    }
    const bool reset = resetRequest.value_or(false);
    if ((reset || changed) && services.camera)
    {
        services.camera->ReoptimizeEncoderParameters(reset);
    }
    if (reset && services.qualityTracker)
    {
        services.qualityTracker->ResetAll();
    }
}

void CServerClientBaseGUI::HandleRecordingPermission(const BCommand& command)
{
    const ParticipantIdentifier sender = MediaSender(command);
    const auto answer =
        command.GetParamBool(klshared::mediacommand::recordingpermission::kParamAnswer);
    const std::wstring recordingID =
        command.GetParamString(klshared::mediacommand::recordingpermission::kParamRecordingId)
            .second;
    const auto timeout =
        command.GetParamUInt(klshared::mediacommand::recordingpermission::kParamTimeout);
    if (recordingID.empty())
    {
        return;
    }
    if (answer.first != 0)
    {
        if (const auto recorder = GetRecorderForRecording(recordingID))
        {
            klhelper::Log(klhelper::LogFormat(L"Participant %1% %2% recording of his/her Video "
                                              L"and VoIP") %
                              MediaParticipantText(sender) %
                              (answer.second ? L"allowed" : L"denied"),
                          klhelper::LogLevelInfo);
            recorder->SetParticipantRecording(sender, answer.second);
        }
        return;
    }
    const std::weak_ptr<CServerClientBaseGUI> weak = m_self;
    if (weak.expired())
    {
        return;
    }
    int seconds = static_cast<int>(timeout.second);
    if (timeout.first == 0)
    {
        const auto settings = klshared::GetUserSettings();
        seconds = settings ? settings->GetInt(L"MsgBoxDefaultTimeout") : 0;
    }
    auto box =
        klshared::CIPCMessageBox::Create(L"", L"IDS_ACCESS_ASKCONFIRMATION_TORECORDAUDIOVIDEO", 0,
                                         0, 0, 0, 0, klshared::IMessageBox::kNoAnswer);
    box->SetTitle(TranslateStringID(L"IDS_ACCESS_CONFIRMFOR") +
                  GetParticipantName(sender, kMediaDisplayNameOptions));
    auto answerWith = [weak, sender, recordingID](bool allowed)
    {
        return [weak, sender, recordingID, allowed]
        {
            if (const auto session = weak.lock())
            {
                session->SendRecordingPermissionAnswer(sender, recordingID, allowed);
            }
        };
    };
    box->SetButton1ID(L"IDS_DENY", answerWith(false));
    box->SetButton2ID(L"IDS_ALLOW", answerWith(true));
    // An unanswered question denies: the count-down runs on the deny button.
    box->SetTimer(seconds, 0);
    box->SetBlockRemoteInput(true);
    box->Show();
    AddMessageBox(box);
}

void CServerClientBaseGUI::SendRecordingPermissionAnswer(const ParticipantIdentifier& participant,
                                                         const std::wstring& recordingID,
                                                         bool allowed)
{
    BCommand answer(klshared::mediacommand::recordingpermission::kType, participant);
    answer.AddParam(klshared::mediacommand::recordingpermission::kParamRecordingId, recordingID);
    const std::uint8_t value = allowed ? 1 : 0;
    answer.AddParam(klshared::mediacommand::recordingpermission::kParamAnswer, &value, 1);
    if (const auto socket = GetPseudoSocket())
    {
        socket->Send(answer, kMediaAnswerFlags, kMediaDestination, nullptr, 0);
    }
}

std::shared_ptr<klmultimedia::IRemoteAudioReceiver> CServerClientBaseGUI::GetRemoteAudioReceiver()
    const
{
    std::lock_guard<std::mutex> lock(m_mediaMutex);
    return m_remoteAudio;
}

void CServerClientBaseGUI::SetRemoteAudioReceiver(
    std::shared_ptr<klmultimedia::IRemoteAudioReceiver> receiver)
{
    std::lock_guard<std::mutex> lock(m_mediaMutex);
    m_remoteAudio = std::move(receiver);
}

std::shared_ptr<klmultimedia::MultiMediaChannels> CServerClientBaseGUI::GetMultiMediaChannels(
    bool create) const
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_mediaMutex);
    if (!connectParam->audioVideoChannels && create)
    {
        connectParam->audioVideoChannels = std::make_shared<klmultimedia::MultiMediaChannels>();
    }
    return connectParam->audioVideoChannels;
}

}  // namespace klgui
