#include "datatransfer/transceiver/transmission/ends/DataSender.h"

#include "core/logging/Logging.h"
#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"
#include "datatransfer/transceiver/status/IDataTransceiverStatusHandler.h"
#include "datatransfer/transceiver/transmission/TransmissionCommands.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/Transmitter.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::uint32_t kStatusSending = 1;

}  // namespace

DataSender::DataSender(std::uint32_t transmissionId,
                       std::shared_ptr<DataTransceiverBaseParticipantOptions> options,
                       std::uint32_t kind, std::uint32_t mode)
    : DataTransmissionEnd(transmissionId, std::move(options), kind, mode)
{
}

DataSender::~DataSender() = default;

void DataSender::StopTransmission(std::uint32_t transmissionId)
{
    SenderStop(transmissionId, 2);
}

void DataSender::RegisterStatus(std::uint32_t key, std::uint64_t totalSize, bool flag)
{
    CreateStatus(kStatusSending, std::weak_ptr<ITransmission>(shared_from_this()), key, totalSize,
                 flag);
}

void DataSender::SetTransmitter(std::uint32_t transmissionId,
                                std::shared_ptr<Transmitter> transmitter)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_transmitter)
    {
        SenderStop(transmissionId, 0);
    }
    m_transmitter = std::move(transmitter);
}

void DataSender::SenderStop(std::uint32_t transmissionId, std::uint32_t code)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_transmitter)
    {
        SenderSignalNoData(transmissionId);
        return;
    }
    const auto handler = StatusHandler();
    if (handler)
    {
        handler->FinishStatus(transmissionId, code);
    }
    m_transmitter->Abort();
}

void DataSender::SenderSignalNoData(std::uint32_t transmissionId)
{
    klhelper::Log(
        klhelper::LogFormat(L"DataSender::SenderSignalNoData: Snapshot: %1%") % transmissionId,
        klhelper::LogLevelVerbose);
    TransmitterEvent event;
    event.type = TransmitterEvent::NoData;
    event.transmissionId = transmissionId;
    event.streamId = m_options ? m_options->GetStreamId() : 0;
    SendEvent(event);
}

void DataSender::SenderAck(std::uint32_t transmissionId)
{
    std::shared_ptr<Transmitter> transmitter;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        transmitter = m_transmitter;
    }
    if (transmitter)
    {
        klhelper::Log(
            klhelper::LogFormat(L"DataSender::SenderAck: Transmission: %1%") % transmissionId,
            klhelper::LogLevelVerbose);
        transmitter->Ack();
    }
}

bool DataSender::IsTransmitting() const
{
    std::shared_ptr<Transmitter> transmitter;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        transmitter = m_transmitter;
    }
    return transmitter && transmitter->IsTransmitting();
}

void DataSender::OnTransmitterEvent(const std::shared_ptr<DataSender>& owner,
                                    const TransmitterEvent& event)
{
    if (owner)
    {
        owner->SendEvent(event);
    }
}

void DataSender::SendEvent(const TransmitterEvent& event) const
{
    if (!m_options || !m_options->GetPseudoSocket() || event.streamId == 0)
    {
        klhelper::Log(L"DataSender: Got Source Request with invalid Pid or socket",
                      klhelper::LogLevelError);
        return;
    }
    auto chunks = TransmissionChunksHead(*m_options, event.streamId, event.transmissionId, m_kind);
    switch (event.type)
    {
        case TransmitterEvent::Package:
            if (event.length > 0)
            {
                chunks.data = klhelper::ByteArrayTuple::Copy(event.data, event.length);
            }
            chunks.records = event.extras;
            break;
        case TransmitterEvent::LastPackageSent:
            chunks.finRequest = DataTransceiverChunks::kFinFileOk;
            break;
        case TransmitterEvent::NoData:
            chunks.finRequest = DataTransceiverChunks::kFinNoData;
            break;
        case TransmitterEvent::ReadError:
            chunks.finRequest = DataTransceiverChunks::kFinFileAccess;
            break;
        case TransmitterEvent::Aborted:
            chunks.finSession = 2;
            break;
        default:
            break;
    }
    SendTransmissionChunks(m_options, chunks);
}

}  // namespace kldatatransceiver
