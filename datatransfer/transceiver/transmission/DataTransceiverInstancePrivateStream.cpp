#include "datatransfer/transceiver/transmission/DataTransceiverInstancePrivateStream.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSink.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionSource.h"
#include "network/meeting/MeetingCommands.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{

namespace
{

// The registration's values: priority, no compression restart, compression
// 2, not cached, property 102 set.
constexpr std::uint8_t kStreamPriority = 64;
constexpr std::uint32_t kStreamCompression = 2;
// Close stream, class 6.
namespace meetingcommand = klnetwork::meetingcommand;
constexpr std::uint8_t kCloseStreamType = meetingcommand::kCloseStream;
constexpr std::uint8_t kMeetingCommandClass = meetingcommand::kClass;

}  // namespace

DataTransceiverInstancePrivateStream::DataTransceiverInstancePrivateStream(
    std::uint32_t kind, std::uint32_t streamType, std::uint32_t propertyLow,
    std::uint32_t propertyHigh, std::shared_ptr<DataTransceiverBaseParticipantOptions> options)
    : m_options(std::move(options)),
      m_kind(kind),
      m_streamType(streamType),
      m_property(std::uint64_t{propertyHigh} << 32 | propertyLow)
{
}

DataTransceiverInstancePrivateStream::~DataTransceiverInstancePrivateStream()
{
    CloseStream();
}

bool DataTransceiverInstancePrivateStream::OpenStream()
{
    if (!m_options)
    {
        return true;
    }
    const auto connectParam = m_options->GetConnectParam().lock();
    const auto participantManager = connectParam ? connectParam->GetParticipantManager() : nullptr;
    if (participantManager)
    {
        const std::weak_ptr<DataTransceiverInstancePrivateStream> self = shared_from_this();
        participantManager->RegisterNewStream(
            m_streamType,
            [self](const klhelper::BCommand& reply, int result)
            {
                if (const auto instance = self.lock())
                {
                    instance->OnStreamRegistered(reply, static_cast<std::uint32_t>(result));
                }
            },
            kStreamPriority, false, kStreamCompression, false, true, m_property,
            m_options->GetParticipantIdentifier());
    }
    return true;
}

bool DataTransceiverInstancePrivateStream::IsBusy() const
{
    return (m_source && m_source->IsAnyTransmitting()) || (m_sink && m_sink->IsAnyReceiving());
}

bool DataTransceiverInstancePrivateStream::HasTransmission(std::uint32_t transmissionId) const
{
    return (m_source && m_source->IsTransmitting(transmissionId)) ||
           (m_sink && m_sink->IsReceiving(transmissionId));
}

void DataTransceiverInstancePrivateStream::OnStreamRegistered(const klhelper::BCommand& reply,
                                                              std::uint32_t result)
{
    if (!m_options)
    {
        return;
    }
    if (result != kRegistrationAnswered)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"DataTransceiverInstancePrivateStream::OnStreamRegistered(): Result: %1%") %
                result,
            klhelper::LogLevelError);
        return;
    }
    if (!reply.HasParam(meetingcommand::kParamStreamId))
    {
        klhelper::Log(
            L"DataTransceiverInstancePrivateStream::OnStreamRegistered(): StreamId not found",
            klhelper::LogLevelError);
        return;
    }
    const std::uint32_t streamId =
        m_options->SetStreamId(ReadAtLeastU32(reply, meetingcommand::kParamStreamId).value_or(0));
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverInstancePrivateStream::OnStreamRegistered: "
                                      L"registered stream, id: %1%, type: %2%") %
                      streamId % m_kind,
                  klhelper::LogLevelVerbose);
    CreateEndpoints();
}

void DataTransceiverInstancePrivateStream::SetEndpoints(
    std::shared_ptr<DataTransmissionSource> source, std::shared_ptr<DataTransmissionSink> sink)
{
    m_source = std::move(source);
    m_sink = std::move(sink);
}

void DataTransceiverInstancePrivateStream::DispatchStreamCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!m_source || !m_sink || !command)
    {
        return;
    }
    if (!command->HasParam(DataTransceiverChunks::kParamTransmission))
    {
        klhelper::Log(
            L"DataTransceiverInstancePrivateStream: Received Malformed DataStream request",
            klhelper::LogLevelError);
        return;
    }
    const std::uint32_t transmissionId =
        ReadAtLeastU32(*command, DataTransceiverChunks::kParamTransmission).value_or(0);
    if (m_sink->HasReceiver(transmissionId))
    {
        m_sink->SinkProcessCommand(*command);
    }
    else if (m_source->HasSender(transmissionId))
    {
        m_source->SourceProcessCommand(*command);
    }
}

void DataTransceiverInstancePrivateStream::CloseStream()
{
    if (!m_options)
    {
        return;
    }
    const auto socket = m_options->GetPseudoSocket();
    const std::uint32_t streamId = m_options->GetStreamId();
    if (streamId != 0 && socket && socket->IsEnabled())
    {
        klhelper::BCommand close(kCloseStreamType, kMeetingCommandClass, nullptr);
        close.AddParamUInt(meetingcommand::kParamResult, 0);
        close.AddParamUInt(meetingcommand::kParamStreamId, streamId);
        socket->Send(close, kControlCommandFlags, 1, nullptr, 0);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DataTransceiverInstancePrivateStream::CloseStream: Close "
                                      L"stream called with streamID %1%") %
                      streamId,
                  klhelper::LogLevelWarning);
}

}  // namespace kldatatransceiver
