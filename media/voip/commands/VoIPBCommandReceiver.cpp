#include "media/voip/commands/VoIPBCommandReceiver.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/bytes/ByteArrayTuple.h"
#include "core/logging/Logging.h"
#include "core/net/StreamType.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/ControlDataMuteChannel.h"
#include "media/pipeline/units/ControlData.h"
#include "media/statistics/StatisticsPeriod.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/CEncodedAudioData.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "media/voip/jitter/PacketPeriodStatistics.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"

namespace klmultimedia
{

namespace
{
constexpr std::uint8_t kParamPacketTime = 2;
constexpr std::uint8_t kParamContainer = 3;
constexpr std::uint8_t kResetFlag = 1;

std::shared_ptr<klshared::CServerClientBase> FindSessionOf(std::uint32_t sessionId)
{
    const auto directory = GetVoiceSessionDirectory();
    return directory ? directory->FindSession(sessionId) : nullptr;
}

// The connection-information text names its transport first; anything but
// UDP is reliable.
bool NamesUdpTransport(const std::wstring& text)
{
    std::wstring upper;
    for (const wchar_t c : text)
    {
        if (upper.empty() && std::iswspace(static_cast<wint_t>(c)))
        {
            continue;
        }
        upper.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
        if (upper.size() == 3)
        {
            break;
        }
    }
    return upper == L"UDP";
}

}  // namespace

struct VoIPBCommandReceiver::Signals
{
    boost::signals2::signal<void(std::uint32_t)> versionChanged;
    boost::signals2::signal<void(const std::shared_ptr<klhelper::BCommand>&, VoIP_Version,
                                 std::uint32_t)>
        initCommandReceived;
    boost::signals2::connection initConnection;
    boost::signals2::scoped_connection streamRegistered;
};

std::shared_ptr<VoIPBCommandReceiver> VoIPBCommandReceiver::Create(
    const klhelper::ParticipantIdentifier& partner, std::uint32_t sessionId,
    const std::wstring& logPrefix, Executor executor)
{
    std::shared_ptr<VoIPBCommandReceiver> reader(
        new VoIPBCommandReceiver(partner, sessionId, logPrefix));
    reader->ConnectParticipantManager(executor);
    return reader;
}

VoIPBCommandReceiver::VoIPBCommandReceiver(const klhelper::ParticipantIdentifier& partner,
                                           std::uint32_t sessionId, const std::wstring& logPrefix)
    : m_signals(std::make_unique<Signals>()),
      m_partner(partner),
      m_sessionId(sessionId),
      m_clock(&klhelper::GetTimeMicroseconds)
{
    SetLogPrefix(logPrefix);
    m_versionSet = true;
    NewPeriodStatistics();
    klhelper::Log(klhelper::LogFormat(L"%1%created") % m_fullLogPrefix, klhelper::LogLevelInfo);
}

VoIPBCommandReceiver::~VoIPBCommandReceiver() = default;

void VoIPBCommandReceiver::ConnectParticipantManager(const Executor& executor)
{
    const auto manager = FindParticipantManager();
    if (!manager)
    {
        return;
    }
    const std::weak_ptr<VoIPBCommandReceiver> weak = weak_from_this();
    m_signals->streamRegistered = manager->ConnectStreamRegistered(
        [weak, executor](const klhelper::DataStream& stream)
        {
            auto run = [weak, stream]
            {
                if (const auto reader = weak.lock())
                {
                    reader->OnStreamRegistered(stream);
                }
            };
            if (executor)
            {
                executor(std::move(run));
            }
            else
            {
                run();
            }
        });
}

std::shared_ptr<klshared::CParticipantManager> VoIPBCommandReceiver::FindParticipantManager() const
{
    const auto session = FindSessionOf(m_sessionId);
    return session ? session->GetParticipantManager() : nullptr;
}

void VoIPBCommandReceiver::SetOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    m_output = output;
}

void VoIPBCommandReceiver::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_fullLogPrefix = prefix + L"VoIPBCommandReceiver: ";
    if (m_periods)
    {
        m_periods->SetLogPrefix(m_fullLogPrefix);
    }
}

void VoIPBCommandReceiver::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&klhelper::GetTimeMicroseconds);
}

void VoIPBCommandReceiver::NewPeriodStatistics()
{
    const auto reportEvery = static_cast<std::int32_t>(VoiceStatisticsPeriodMs() / m_frameDuration);
    m_periods = std::make_unique<PacketPeriodStatistics>(
        L"Periods VoIPBCommandReceiver incoming", m_fullLogPrefix, reportEvery,
        static_cast<std::int32_t>(m_frameDuration / 10), std::numeric_limits<std::uint32_t>::max());
}

void VoIPBCommandReceiver::SwitchToV3()
{
    m_version = VoIP_Version_V3;
    m_frameDuration = kFrameDurationV3Ms;
    m_versionSet = true;
    NewPeriodStatistics();
}

void VoIPBCommandReceiver::OnStreamRegistered(const klhelper::DataStream& stream)
{
    if (stream.source != m_partner)
    {
        return;
    }
    const auto directory = GetVoiceSessionDirectory();
    if (!directory)
    {
        return;
    }
    switch (stream.streamType)
    {
        case kVoiceStreamTypeV3Data:
            m_dataStream = stream;
            klhelper::Log(klhelper::LogFormat(L"%1%partner registered data stream with id %2%") %
                              m_fullLogPrefix % stream.streamID,
                          klhelper::LogLevelInfo);
            CheckSubscribeAudioData();
            break;
        case kVoiceStreamTypeV3Control:
        {
            const auto session = directory->FindSession(m_sessionId);
            if (!session)
            {
                return;
            }
            const auto manager = session->GetParticipantManager();
            if (m_version == VoIP_Version_V1 && m_v1StreamId != 0 && manager)
            {
                manager->UnsubscribeStream(m_v1StreamId);
            }
            m_v1StreamId = 0;
            SwitchToV3();
            klhelper::Log(klhelper::LogFormat(L"%1%partner registered control stream %2% with id "
                                              L"%3%, switching to Voip V3") %
                              m_fullLogPrefix %
                              klhelper::StreamTypeToString(stream.streamType, false) %
                              stream.streamID,
                          klhelper::LogLevelInfo);
            if (manager)
            {
                manager->CheckAndSubscribeNewStream(stream);
            }
            m_signals->versionChanged(m_sessionId);
            break;
        }
        case kVoiceStreamTypeV1Audio:
            UseV1Stream(stream);
            break;
        default:
            break;
    }
}

void VoIPBCommandReceiver::UseV1Stream(const klhelper::DataStream& stream)
{
    // Once V3, always V3: a partner that registers both speaks V3.
    if (m_version == VoIP_Version_V3)
    {
        return;
    }
    const auto directory = GetVoiceSessionDirectory();
    const auto session = directory ? directory->FindSession(m_sessionId) : nullptr;
    if (!session)
    {
        return;
    }
    const std::optional<bool> voice = directory->GetAudioConferenceVoiceFlag(m_sessionId);
    if (voice && !*voice)
    {
        return;
    }
    m_v1StreamId = stream.streamID;
    m_version = VoIP_Version_V1;
    m_frameDuration = kFrameDurationV1Ms;
    m_versionSet = true;
    NewPeriodStatistics();
    klhelper::Log(
        klhelper::LogFormat(L"%1%partner registered v1 stream, using Voip V1") % m_fullLogPrefix,
        klhelper::LogLevelInfo);
    if (const auto manager = session->GetParticipantManager())
    {
        manager->CheckAndSubscribeNewStream(stream);
    }
}

void VoIPBCommandReceiver::SetStreamUsed(bool used)
{
    m_streamUsed = used;
    CheckSubscribeAudioData();
}

void VoIPBCommandReceiver::CheckSubscribeAudioData()
{
    const auto manager = FindParticipantManager();
    if (!manager)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%CheckSubscribeAudioData before pm is available") %
                          m_fullLogPrefix,
                      klhelper::LogLevelWarning);
        return;
    }
    if (!m_streamUsed)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Unsubscribe audio stream %2%") % m_fullLogPrefix %
                          m_dataStream.streamID,
                      klhelper::LogLevelInfo);
        // Stream 0 is no stream: nothing to tell the meeting network.
        if (m_dataStream.streamID != 0)
        {
            manager->UnsubscribeStream(m_dataStream.streamID);
        }
        PushMute(0);
    }
    else if (m_dataStream.streamID != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%Subscribe audio stream %2%") % m_fullLogPrefix %
                          m_dataStream.streamID,
                      klhelper::LogLevelVerbose);
        manager->CheckAndSubscribeNewStream(m_dataStream);
        PushMute(0);
    }
}

bool VoIPBCommandReceiver::HandleCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return true;
    }
    switch (command->GetCommandType())
    {
        case VoiceCommandV1Data:
            if (m_version == VoIP_Version_V1)
            {
                ++m_v1Counter;
                Deliver(command->GetParam(kVoiceParamPayload), m_v1Counter);
            }
            break;
        case VoiceCommandV1Stop:
            PushMute(m_v1Counter);
            m_periods->Restart(static_cast<std::int32_t>(m_v1Counter));
            break;
        case VoiceCommandV3Init:
            SwitchToV3();
            HandleInitCommand(command);
            break;
        case VoiceCommandV1Init:
            HandleInitCommand(command);
            break;
        case VoiceCommandV3Data:
            HandleV3Data(*command);
            break;
        case VoiceCommandV3ResetBuffer:
            if (m_output)
            {
                m_output->Push(std::make_shared<MultimediaPipeline::ControlDataReset>(kResetFlag));
            }
            break;
        case VoiceCommandV3Stop:
        {
            const std::uint32_t sequence = command->GetParamUInt(kVoiceParamStopSequence).second;
            PushMute(sequence);
            m_periods->Restart(static_cast<std::int32_t>(sequence));
            break;
        }
        default:
            break;
    }
    return true;
}

void VoIPBCommandReceiver::HandleV3Data(const klhelper::BCommand& command)
{
    const std::uint32_t sequence = command.GetParamUInt(kVoiceParamSequence).second;
    if (command.HasParam(kVoiceParamPayload))
    {
        Deliver(command.GetParam(kVoiceParamPayload), sequence);
    }
    else
    {
        // Several frames in one command; each gets a buffer of its own, as
        // the container is read in place from the command's parameter.
        const klhelper::ByteArrayTuple bytes = command.GetParam(kParamContainer);
        CEncodedAudioData container;
        container.Attach(bytes.Data(), bytes.Length());
        std::uint32_t frameSequence = sequence;
        std::size_t length = 0;
        while (const std::uint8_t* frame = container.NextFrame(length))
        {
            auto copy = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(length));
            if (length != 0)
            {
                std::copy(frame, frame + length, copy.Data());
            }
            Deliver(copy, frameSequence);
            ++frameSequence;  // wraps as the sender's numbers do
        }
    }
    const auto packetTime = command.GetParamUINT64(kParamPacketTime);
    m_periods->OnPacket(static_cast<std::int32_t>(sequence),
                        packetTime.first != 0 ? static_cast<std::int64_t>(packetTime.second) : 0);
}

void VoIPBCommandReceiver::Deliver(const klhelper::ByteArrayTuple& payload, std::uint32_t sequence)
{
    if (!m_output)
    {
        return;
    }
    auto frame = std::make_shared<AudioFrameEncoded>();
    frame->SetSequenceNumber(static_cast<std::int32_t>(sequence));
    frame->SetPayload(payload);
    frame->SetTimeStamp(m_clock());
    m_output->Push(frame);
}

void VoIPBCommandReceiver::PushMute(std::uint32_t sequence)
{
    if (m_output)
    {
        m_output->Push(
            std::make_shared<ControlDataMuteChannel>(static_cast<std::int32_t>(sequence)));
    }
}

void VoIPBCommandReceiver::HandleInitCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!m_versionSet)
    {
        klhelper::Log(L"Voip: VoIPBCommandReceiver HandleInitCommand before initilaized",
                      klhelper::LogLevelError);
        return;
    }
    m_initCommand = command;
    m_signals->initCommandReceived(command, m_version, m_frameDuration);
    if (const auto directory = GetVoiceSessionDirectory())
    {
        directory->NotePartnerSendsAudio(m_sessionId, m_partner);
    }
}

boost::signals2::connection VoIPBCommandReceiver::ConnectInitCommand(const InitCommandSlot& slot)
{
    m_signals->initConnection.disconnect();
    m_signals->initConnection = m_signals->initCommandReceived.connect(slot);
    if (m_initCommand)
    {
        if (m_versionSet)
        {
            m_signals->initCommandReceived(m_initCommand, m_version, m_frameDuration);
        }
        else
        {
            klhelper::Log(L"VoIP: Init command stored without setting version",
                          klhelper::LogLevelError);
        }
    }
    return m_signals->initConnection;
}

boost::signals2::connection VoIPBCommandReceiver::ConnectVersionChanged(
    const VersionChangedSlot& slot)
{
    return m_signals->versionChanged.connect(slot);
}

VoIPBCommandReceiver::ReliableTransportQuery VoIPBCommandReceiver::GetReliableTransportPredicate()
{
    const std::weak_ptr<VoIPBCommandReceiver> weak = weak_from_this();
    return [weak]() -> std::optional<bool>
    {
        const auto reader = weak.lock();
        const auto session = reader ? FindSessionOf(reader->m_sessionId) : nullptr;
        if (!session || NamesUdpTransport(session->GetSessionInfoText()))
        {
            return std::nullopt;
        }
        return true;
    };
}

}  // namespace klmultimedia
