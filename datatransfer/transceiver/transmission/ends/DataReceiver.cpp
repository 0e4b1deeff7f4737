#include "datatransfer/transceiver/transmission/ends/DataReceiver.h"

#include "core/logging/Logging.h"
#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"
#include "datatransfer/transceiver/status/IDataTransceiverStatusHandler.h"
#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "datatransfer/transceiver/transmission/OwnerCallback.h"
#include "datatransfer/transceiver/transmission/TransmissionCommands.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::uint32_t kStatusReceiving = 2;

}  // namespace

DataReceiver::DataReceiver(std::uint32_t transmissionId,
                           std::shared_ptr<DataTransceiverBaseParticipantOptions> options,
                           std::uint32_t kind, std::uint32_t mode)
    : DataTransmissionEnd(transmissionId, std::move(options), kind, mode)
{
}

DataReceiver::~DataReceiver() = default;

void DataReceiver::StopTransmission(std::uint32_t transmissionId)
{
    ReceiverStop(transmissionId, true);
}

void DataReceiver::RegisterStatus(std::uint32_t key, std::uint64_t totalSize, bool flag)
{
    CreateStatus(kStatusReceiving, std::weak_ptr<ITransmission>(shared_from_this()), key, totalSize,
                 flag);
}

void DataReceiver::ReceiverStart(std::uint32_t transmissionId,
                                 std::shared_ptr<TransmissionControl> control)
{
    if (!m_options)
    {
        return;
    }
    const std::weak_ptr<DataReceiver> self = shared_from_this();
    auto buffer = std::make_shared<AckDataBuffer>(
        transmissionId, m_options->GetStreamId(),
        MakeOwnerCallback<ChunkRequest>(self, &DataReceiver::SendSinkRequest), std::move(control),
        static_cast<std::uint64_t>(m_options->GetParticipantIdentifier().ToInt64()));
    // The replaced buffer reports its end (outside the lock) when it goes.
    std::shared_ptr<AckDataBuffer> replaced;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    replaced = std::move(m_buffer);
    m_buffer = std::move(buffer);
}

void DataReceiver::ReceiverStop(std::uint32_t transmissionId, bool abort)
{
    std::shared_ptr<AckDataBuffer> released;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        if (m_buffer)
        {
            SendRequest(
                ChunkRequest{abort ? ChunkRequest::Abort : ChunkRequest::AbortAfterCompletion,
                             transmissionId,
                             m_buffer->GetStreamId(),
                             0,
                             0,
                             {}});
            if (abort)
            {
                m_buffer->SetResult(2);
            }
        }
        released = std::move(m_buffer);
        const auto handler = StatusHandler();
        if (handler)
        {
            handler->FinishStatus(transmissionId, abort ? 2 : 6);
        }
    }
}

void DataReceiver::ReceiverQueue(std::uint32_t transmissionId, const std::uint8_t* bytes,
                                 std::uint32_t length,
                                 const std::vector<klhelper::ByteArrayTuple>& extras)
{
    const auto buffer = GetBuffer();
    if (!buffer)
    {
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"DataReceiver::ReceiverQueue: Snapshot: %1%, packet size: %2% ") %
            transmissionId % length,
        klhelper::LogLevelVerbose);
    buffer->Append(bytes, length, true);
    buffer->CacheExtendedData(extras);
    const auto handler = StatusHandler();
    if (handler)
    {
        handler->AddItemBytes(transmissionId, buffer->GetDataIndex(), length);
    }
}

void DataReceiver::ReceiverSignalFileCompletion(std::uint32_t transmissionId, std::uint32_t code)
{
    const auto buffer = GetBuffer();
    if (!buffer)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"DataReceiver::ReceiverSignalFileCompletion: "
                                      L"Transmission: %1%, completion code: %2% ") %
                      transmissionId % code,
                  klhelper::LogLevelVerbose);
    buffer->SetResult(code);
    const auto handler = StatusHandler();
    if (handler)
    {
        handler->SetItemState(transmissionId, buffer->GetDataIndex(), code);
    }
}

std::shared_ptr<AckDataBuffer> DataReceiver::GetBuffer() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_buffer;
}

bool DataReceiver::IsReceiving() const
{
    const auto buffer = GetBuffer();
    return buffer && buffer->IsTransferRunning();
}

void DataReceiver::SendSinkRequest(const std::shared_ptr<DataReceiver>& owner,
                                   const ChunkRequest& request)
{
    if (owner)
    {
        owner->SendRequest(request);
    }
}

void DataReceiver::SendRequest(const ChunkRequest& event) const
{
    if (!m_options || !m_options->GetPseudoSocket() || event.streamId == 0)
    {
        klhelper::Log(L"DataReceiver: Got Sink Request with invalid Pid or socket",
                      klhelper::LogLevelError);
        return;
    }
    auto chunks = TransmissionChunksHead(*m_options, event.streamId, event.transmissionId, m_kind);
    switch (event.kind)
    {
        case ChunkRequest::Request:
            chunks.requestIndex = event.dataIndex;
            chunks.requestFormat = event.rowIndex;
            break;
        case ChunkRequest::Acknowledge:
            chunks.acknowledge = true;
            chunks.requestIndex = 0;
            chunks.requestFormat = 0;
            break;
        case ChunkRequest::Abort:
            chunks.finSession = 2;
            break;
        case ChunkRequest::AbortAfterCompletion:
            chunks.finSession = 1;
            break;
        default:
            break;
    }
    SendTransmissionChunks(m_options, chunks);
}

}  // namespace kldatatransceiver
