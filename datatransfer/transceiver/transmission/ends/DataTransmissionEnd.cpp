#include "datatransfer/transceiver/transmission/ends/DataTransmissionEnd.h"

#include "datatransfer/transceiver/options/DataTransceiverBaseParticipantOptions.h"
#include "datatransfer/transceiver/status/IDataTransceiverStatusHandler.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"

namespace kldatatransceiver
{

DataTransmissionEnd::DataTransmissionEnd(
    std::uint32_t transmissionId, std::shared_ptr<DataTransceiverBaseParticipantOptions> options,
    std::uint32_t kind, std::uint32_t mode)
    : m_transmissionId(transmissionId),
      m_options(std::move(options)),
      m_kind(kind),
      m_control(m_options ? std::make_shared<TransmissionControl>(mode, m_options->GetVersion())
                          : nullptr)
{
}

std::shared_ptr<IDataTransceiverStatusHandler> DataTransmissionEnd::StatusHandler() const
{
    return m_options ? m_options->GetStatusHandler() : nullptr;
}

void DataTransmissionEnd::CreateStatus(std::uint32_t direction,
                                       const std::weak_ptr<ITransmission>& self, std::uint32_t key,
                                       std::uint64_t totalSize, bool flag) const
{
    if (const auto handler = StatusHandler())
    {
        handler->CreateStatus(
            direction, self, key, totalSize,
            static_cast<std::uint64_t>(m_options->GetParticipantIdentifier().ToInt64()), flag);
    }
}

void DataTransmissionEnd::AddStatusItem(std::uint32_t key, std::uint32_t index, std::uint32_t first,
                                        std::uint32_t second, const std::wstring& name)
{
    if (const auto handler = StatusHandler())
    {
        handler->AddItem(key, index, first, second, name);
    }
}

}  // namespace kldatatransceiver
