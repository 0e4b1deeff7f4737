#include "datatransfer/transceiver/transmission/ends/DataTransmissionSource.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/transmission/TransmissionCommands.h"
#include "datatransfer/transceiver/transmission/ends/DataSender.h"

namespace kldatatransceiver
{

DataTransmissionSource::DataTransmissionSource(
    std::shared_ptr<DataTransceiverBaseParticipantOptions> options)
    : m_options(std::move(options))
{
}

DataTransmissionSource::~DataTransmissionSource() = default;

void DataTransmissionSource::SourceProcessCommand(const klhelper::BCommand& command)
{
    if (!m_options)
    {
        return;
    }
    if (!command.HasParam(DataTransceiverChunks::kParamTransmission))
    {
        klhelper::Log(L"DataTransmissionSource: Received Malformed FileStream request",
                      klhelper::LogLevelError);
        return;
    }
    const std::uint32_t transmissionId =
        ReadAtLeastU32(command, DataTransceiverChunks::kParamTransmission).value_or(0);
    if (command.HasParam(DataTransceiverChunks::kParamFinSession))
    {
        switch (FirstByteOfParam(command, DataTransceiverChunks::kParamFinSession))
        {
            case 1:
                SourceFinish(transmissionId, 6);
                return;
            case 2:
                SourceFinish(transmissionId, 2);
                return;
            default:
                klhelper::Log(
                    L"DataTransmissionSource: Received possibly malformed "
                    L"FileChunks.FinSession packet, maybe access denied, error or undefined",
                    klhelper::LogLevelError);
                return;
        }
    }
    if (!command.HasParam(DataTransceiverChunks::kParamRequestIndex))
    {
        return;
    }
    if (command.HasParam(DataTransceiverChunks::kParamAcknowledge))
    {
        SourceAck(transmissionId);
        return;
    }
    const std::uint32_t format =
        command.HasParam(DataTransceiverChunks::kParamRequestFormat)
            ? ReadAtLeastU32(command, DataTransceiverChunks::kParamRequestFormat).value_or(0)
            : 0xFFFFFFFFu;
    SourceRequestData(
        transmissionId, format,
        ReadAtLeastU32(command, DataTransceiverChunks::kParamRequestIndex).value_or(0));
}

bool DataTransmissionSource::AddSender(std::uint32_t transmissionId,
                                       std::shared_ptr<DataSender> sender)
{
    if (!sender)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_senders[transmissionId] = std::move(sender);
    return true;
}

std::shared_ptr<DataSender> DataTransmissionSource::FindSender(std::uint32_t transmissionId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_senders.find(transmissionId);
    return found == m_senders.end() ? nullptr : found->second;
}

bool DataTransmissionSource::HasSender(std::uint32_t transmissionId) const
{
    return FindSender(transmissionId) != nullptr;
}

void DataTransmissionSource::RemoveSender(std::uint32_t transmissionId)
{
    std::shared_ptr<DataSender> removed;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const auto found = m_senders.find(transmissionId);
    if (found != m_senders.end())
    {
        removed = std::move(found->second);
        m_senders.erase(found);
    }
}

void DataTransmissionSource::SourceAck(std::uint32_t transmissionId)
{
    if (const auto sender = FindSender(transmissionId))
    {
        sender->SenderAck(transmissionId);
    }
}

void DataTransmissionSource::SourceFinish(std::uint32_t transmissionId, std::uint32_t code)
{
    if (const auto sender = FindSender(transmissionId))
    {
        sender->SenderStop(transmissionId, code);
    }
    RemoveSender(transmissionId);
}

bool DataTransmissionSource::IsTransmitting(std::uint32_t transmissionId) const
{
    const auto sender = FindSender(transmissionId);
    return sender && sender->IsTransmitting();
}

bool DataTransmissionSource::IsAnyTransmitting() const
{
    std::map<std::uint32_t, std::shared_ptr<DataSender>> senders;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        senders = m_senders;
    }
    for (const auto& entry : senders)
    {
        if (entry.second->IsTransmitting())
        {
            return true;
        }
    }
    return false;
}

void DataTransmissionSource::StopAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& entry : m_senders)
    {
        entry.second->SenderStop(entry.first, 2);
    }
    m_senders.clear();
}

}  // namespace kldatatransceiver
