#include "media/voip/commands/VoIPV3BCommandSender.h"

#include <limits>
#include <utility>

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/text/dates/TimeMicroseconds.h"
#include "core/wire/BCommand.h"
#include "media/pipeline/units/ControlData.h"
#include "media/statistics/StatisticsPeriod.h"
#include "media/voip/AudioFrameEncoded.h"
#include "media/voip/commands/VoIPVersion.h"
#include "media/voip/jitter/PacketPeriodStatistics.h"
#include "session/channel/CPseudoSocket.h"

namespace klmultimedia
{

namespace
{
constexpr std::uint8_t kParamInitMarker = 244;
constexpr std::uint16_t kInitMarker = 1;
constexpr std::int32_t kAssumedFrameMs = 20;
constexpr std::int32_t kPeriodBinWidthMs = 2;
}  // namespace

struct VoIPV3BCommandSender::Signals
{
    boost::signals2::signal<void(const klhelper::BCommand&)> commandSent;
    boost::signals2::connection lastConnection;
};

VoIPV3BCommandSender::VoIPV3BCommandSender(std::uint32_t controlStreamId,
                                           std::uint32_t dataStreamId,
                                           const std::shared_ptr<klhelper::BCommand>& initCommand,
                                           const std::shared_ptr<klshared::CPseudoSocket>& socket)
    : m_controlStreamId(controlStreamId),
      m_dataStreamId(dataStreamId),
      m_initCommand(initCommand ? std::make_shared<klhelper::BCommand>(*initCommand) : nullptr),
      m_socket(socket),
      m_signals(std::make_unique<Signals>()),
      m_clock(&klhelper::GetTimeMicroseconds)
{
    if (m_initCommand)
    {
        m_initCommand->AddParam(kParamInitMarker, &kInitMarker, sizeof kInitMarker);
    }
    NewPeriodStatistics();
    SetLogPrefix(std::wstring());
}

VoIPV3BCommandSender::~VoIPV3BCommandSender() = default;

void VoIPV3BCommandSender::NewPeriodStatistics()
{
    const auto reportEvery = static_cast<std::int32_t>(VoiceStatisticsPeriodMs() / kAssumedFrameMs);
    m_periods = std::make_unique<PacketPeriodStatistics>(
        L"Periods VoIPV3BCommandSender", m_fullLogPrefix, reportEvery, kPeriodBinWidthMs,
        std::numeric_limits<std::uint32_t>::max());
}

void VoIPV3BCommandSender::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_fullLogPrefix = prefix + L"VoIPV3BCommandSender: ";
    if (m_periods)
    {
        m_periods->SetLogPrefix(m_fullLogPrefix);
    }
}

void VoIPV3BCommandSender::SendInitCommand()
{
    if (m_initCommand)
    {
        // A copy: the stored command keeps no parameters of earlier sends.
        klhelper::BCommand init(*m_initCommand);
        SendControlCommand(init);
    }
}

boost::signals2::connection VoIPV3BCommandSender::ConnectCommandSent(const CommandSentSlot& slot)
{
    m_signals->lastConnection = m_signals->commandSent.connect(slot);
    return m_signals->lastConnection;
}

void VoIPV3BCommandSender::SetClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(&klhelper::GetTimeMicroseconds);
}

void VoIPV3BCommandSender::SetStatusStreamingIsActive(std::uint8_t active)
{
    klhelper::Log(klhelper::LogFormat(L"%1%SetStatusStreamingIsActive(%2%)") % m_fullLogPrefix %
                      static_cast<unsigned>(active),
                  klhelper::LogLevelVerbose);
    m_streamingActive = active;
    if (active)
    {
        return;
    }
    if (m_dataStreamId != 0)
    {
        m_periods->Restart(static_cast<std::int32_t>(m_sequenceNumber));
        if (m_controlStreamId != 0)
        {
            klhelper::BCommand stop(VoiceCommandV3Stop);
            stop.AddParamUInt(kVoiceParamStopSequence, m_sequenceNumber);
            SendControlCommand(stop);
        }
    }
    m_lackCheck.Restart();
}

void VoIPV3BCommandSender::SendData(const AudioFrameEncoded& frame)
{
    CheckProcessingLack(kSamplesPerCommand);
    if (m_dataStreamId == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"%1%SendData, stream not available yet") % m_fullLogPrefix,
            klhelper::LogLevelInfo);
        return;
    }
    SendDataCommand(frame.GetPayload().get(), frame.GetPayloadLength(), m_dataStreamId);
}

void VoIPV3BCommandSender::CheckProcessingLack(std::int32_t samples)
{
    const std::optional<std::int64_t> distance = m_lackCheck.Add(samples, m_clock() / 1000);
    if (!distance)
    {
        return;
    }
    klhelper::BCommand reset(VoiceCommandV3ResetBuffer, kVoiceCommandClass, nullptr);
    reset.AddParamUInt(kVoiceParamSequence, m_sequenceNumber);
    SendControlCommand(reset);
    klhelper::Log(klhelper::LogFormat(L"%1%Send reset buffer due to audio processing lack "
                                      L"sampleDistance=%2%") %
                      m_fullLogPrefix % *distance,
                  klhelper::LogLevelInfo);
}

bool VoIPV3BCommandSender::SendDataCommand(const std::uint8_t* payload, std::uint32_t length,
                                           std::uint32_t streamId)
{
    ++m_sequenceNumber;
    klhelper::BCommand data(VoiceCommandV3Data, kVoiceCommandClass, nullptr);
    // Borrowed: the frame outlives the send, which copies what it forwards.
    data.AddParam(kVoiceParamPayload, payload, static_cast<std::int32_t>(length), false);
    data.AddParamUInt(kVoiceParamSequence, m_sequenceNumber);
    data.AddParamUInt(klhelper::BCommand::kParamStreamType, streamId);
    bool ok = false;
    if (const auto socket = m_socket.lock())
    {
        ok = socket->Send(data, kVoiceChannelFlagsData, kVoicePartnerDestination, nullptr, 0);
        if (ok)
        {
            m_periods->OnPacket(static_cast<std::int32_t>(m_sequenceNumber), 0);
        }
    }
    m_signals->commandSent(data);
    if (!ok && m_lastDataSendOk)
    {
        klhelper::Log(klhelper::LogFormat(L"%1%SendDataCommand on Stream %2% failed") %
                          m_fullLogPrefix % streamId,
                      klhelper::LogLevelWarning);
    }
    m_lastDataSendOk = ok;
    return ok;
}

bool VoIPV3BCommandSender::SendControlCommand(klhelper::BCommand& command)
{
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, m_controlStreamId);
    bool ok = true;
    // A vanished socket counts as sent: the session is going, nobody listens.
    if (const auto socket = m_socket.lock())
    {
        ok = socket->Send(command, kVoiceChannelFlagsData, kVoicePartnerDestination, nullptr, 0);
    }
    m_signals->commandSent(command);
    if (!ok)
    {
        ++m_controlSendFailures;
        if (m_controlSendFailures <= kLoggedControlFailures)
        {
            klhelper::Log(klhelper::LogFormat(L"%1%SendControlCommand %2% failed") %
                              m_fullLogPrefix % static_cast<unsigned>(command.GetCommandType()),
                          klhelper::LogLevelError);
        }
    }
    return ok;
}

}  // namespace klmultimedia
