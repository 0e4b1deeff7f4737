#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datatransfer/transceiver/ITransmission.h"

namespace kldatatransceiver
{

class DataTransceiverBaseParticipantOptions;
class IDataTransceiverStatusHandler;
class TransmissionControl;

// What the two ends of a transmission (DataSender, DataReceiver) share: the
// transmission, the partner's options, the kind they send as parameter 100,
// the control made for the partner's version, and their status reports.
class DataTransmissionEnd : public ITransmission
{
public:
    std::uint32_t GetTransmissionId() const override { return m_transmissionId; }
    const std::shared_ptr<DataTransceiverBaseParticipantOptions>& GetOptions() const
    {
        return m_options;
    }
    const std::shared_ptr<TransmissionControl>& GetControl() const { return m_control; }

    // Passed on to the options' status handler unchanged (nothing without one).
    void AddStatusItem(std::uint32_t key, std::uint32_t index, std::uint32_t first,
                       std::uint32_t second, const std::wstring& name);

protected:
    // Without options there is no control.
    DataTransmissionEnd(std::uint32_t transmissionId,
                        std::shared_ptr<DataTransceiverBaseParticipantOptions> options,
                        std::uint32_t kind, std::uint32_t mode);

    std::shared_ptr<IDataTransceiverStatusHandler> StatusHandler() const;
    // Creates the status of `direction` (1 sending, 2 receiving) for `self`.
    void CreateStatus(std::uint32_t direction, const std::weak_ptr<ITransmission>& self,
                      std::uint32_t key, std::uint64_t totalSize, bool flag) const;

    const std::uint32_t m_transmissionId;
    const std::shared_ptr<DataTransceiverBaseParticipantOptions> m_options;
    const std::uint32_t m_kind;
    const std::shared_ptr<TransmissionControl> m_control;
};

}  // namespace kldatatransceiver
