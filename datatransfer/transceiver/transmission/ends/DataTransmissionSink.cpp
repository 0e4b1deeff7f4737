#include "datatransfer/transceiver/transmission/ends/DataTransmissionSink.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/transmission/TransmissionCommands.h"
#include "datatransfer/transceiver/transmission/ends/DataReceiver.h"

namespace kldatatransceiver
{

DataTransmissionSink::DataTransmissionSink(
    std::shared_ptr<DataTransceiverBaseParticipantOptions> options)
    : m_options(std::move(options))
{
}

DataTransmissionSink::~DataTransmissionSink() = default;

void DataTransmissionSink::SinkProcessCommand(const klhelper::BCommand& command)
{
    if (!m_options)
    {
        return;
    }
    if (!command.HasParam(DataTransceiverChunks::kParamTransmission))
    {
        klhelper::Log(L"DataTransmissionSink: Received Malformed FileStream request",
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t transmissionId =
        ReadAtLeastU32(command, DataTransceiverChunks::kParamTransmission).value_or(0);
    const klhelper::ByteArrayTuple data = command.GetParam(DataTransceiverChunks::kParamData);
    const std::vector<klhelper::ByteArrayTuple> records =
        command.HasParam(DataTransceiverChunks::kParamRecords)
            ? command.GetParamVectorOfByteArray(DataTransceiverChunks::kParamRecords).second
            : std::vector<klhelper::ByteArrayTuple>();
    if (data.Length() > 0 || !records.empty())
    {
        SinkQueue(transmissionId, data.Data(), data.Length(), records);
        return;
    }
    if (command.HasParam(DataTransceiverChunks::kParamFinRequest))
    {
        switch (FirstByteOfParam(command, DataTransceiverChunks::kParamFinRequest))
        {
            case 3:
                SinkSignalFileCompletion(transmissionId, 2);
                return;
            case 2:
                SinkSignalFileCompletion(transmissionId, 1);
                return;
            case 1:
                SinkSignalFileCompletion(transmissionId, 6);
                return;
            default:
                klhelper::Log(
                    L"DataTransmissionSink: Received malformed FileChunks.FinRequest packet",
                    klhelper::LogLevelError);
                return;
        }
    }
    if (command.HasParam(DataTransceiverChunks::kParamFinSession))
    {
        if (FirstByteOfParam(command, DataTransceiverChunks::kParamFinSession) == 2)
        {
            RemoveReceiver(transmissionId);
        }
        else
        {
            klhelper::Log(L"DataTransmissionSink: Received malformed FinSession packet",
                          klhelper::LogLevelError);
        }
    }
}

bool DataTransmissionSink::AddReceiver(std::uint32_t transmissionId,
                                       std::shared_ptr<DataReceiver> receiver)
{
    if (!receiver)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_receivers[transmissionId] = std::move(receiver);
    return true;
}

std::shared_ptr<DataReceiver> DataTransmissionSink::FindReceiver(std::uint32_t transmissionId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_receivers.find(transmissionId);
    return found == m_receivers.end() ? nullptr : found->second;
}

bool DataTransmissionSink::HasReceiver(std::uint32_t transmissionId) const
{
    return FindReceiver(transmissionId) != nullptr;
}

void DataTransmissionSink::RemoveReceiver(std::uint32_t transmissionId)
{
    std::shared_ptr<DataReceiver> removed;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_receivers.find(transmissionId);
    if (found != m_receivers.end())
    {
        removed = found->second;
        removed->StopTransmission(transmissionId);
        m_receivers.erase(found);
    }
}

void DataTransmissionSink::ForgetReceiver(std::uint32_t transmissionId)
{
    std::shared_ptr<DataReceiver> removed;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_receivers.find(transmissionId);
    if (found != m_receivers.end())
    {
        removed = found->second;
        m_receivers.erase(found);
    }
}

std::map<std::uint32_t, std::shared_ptr<DataReceiver>> DataTransmissionSink::CopyReceivers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_receivers;
}

void DataTransmissionSink::SinkQueue(std::uint32_t transmissionId, const std::uint8_t* bytes,
                                     std::uint32_t length,
                                     const std::vector<klhelper::ByteArrayTuple>& extras)
{
    klhelper::Log(klhelper::LogFormat(L"DataTransmissionSink::SinkQueue: Transmission: %1%, "
                                      L"packet size: %2% ") %
                      transmissionId % length,
                  klhelper::LogLevelVerbose);
    if (const auto receiver = FindReceiver(transmissionId))
    {
        receiver->ReceiverQueue(transmissionId, bytes, length, extras);
    }
}

void DataTransmissionSink::SinkSignalFileCompletion(std::uint32_t transmissionId,
                                                    std::uint32_t code)
{
    klhelper::Log(klhelper::LogFormat(L"DataTransmissionSink::SinkSignalFileCompletion: "
                                      L"Transmission: %1%, completion code: %2% ") %
                      transmissionId % code,
                  klhelper::LogLevelVerbose);
    if (const auto receiver = FindReceiver(transmissionId))
    {
        receiver->ReceiverSignalFileCompletion(transmissionId, code);
    }
}

bool DataTransmissionSink::IsReceiving(std::uint32_t transmissionId) const
{
    const auto receiver = FindReceiver(transmissionId);
    return receiver && receiver->IsReceiving();
}

bool DataTransmissionSink::IsAnyReceiving() const
{
    std::map<std::uint32_t, std::shared_ptr<DataReceiver>> receivers;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        receivers = m_receivers;
    }
    for (const auto& entry : receivers)
    {
        if (entry.second->IsReceiving())
        {
            return true;
        }
    }
    return false;
}

void DataTransmissionSink::StopAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_receivers)
    {
        entry.second->StopTransmission(entry.first);
    }
    m_receivers.clear();
}

}  // namespace kldatatransceiver
