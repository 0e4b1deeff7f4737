#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "datatransfer/transceiver/transmission/ends/DataTransmissionEnd.h"

namespace kldatatransceiver
{

class DataTransceiverBaseParticipantOptions;
class TransmissionControl;
class Transmitter;
struct TransmitterEvent;

// The serving end of one transmission: owns its transmitter and turns the
// transmitter's events into chunks commands (type 63) to the partner.
//
// Held by a shared pointer. Commands go out on the transmitter's thread
// (packages, end, errors) or on the thread that stops the sender. The
// transmitter pointer is read and replaced under a recursive mutex
// (SetTransmitter stops the old transmitter while holding it).
class DataSender : public DataTransmissionEnd, public std::enable_shared_from_this<DataSender>
{
public:
    DataSender(std::uint32_t transmissionId,
               std::shared_ptr<DataTransceiverBaseParticipantOptions> options, std::uint32_t kind,
               std::uint32_t mode);
    ~DataSender() override;

    void StopTransmission(std::uint32_t transmissionId) override;
    // Creates the sending status (a sender not held by a shared pointer
    // raises the bad-weak-pointer error).
    void RegisterStatus(std::uint32_t key, std::uint64_t totalSize, bool flag);

    // A transmitter already set is stopped first (the partner learns that
    // its transmission was aborted).
    void SetTransmitter(std::uint32_t transmissionId, std::shared_ptr<Transmitter> transmitter);
    // Finishes the status and aborts the transmitter; without one tells the
    // partner that there is no data.
    void SenderStop(std::uint32_t transmissionId, std::uint32_t code);
    void SenderSignalNoData(std::uint32_t transmissionId);
    void SenderAck(std::uint32_t transmissionId);
    bool IsTransmitting() const;

    // The owner function of the transmitters made for this sender (with a
    // weak reference to it, see MakeOwnerCallback).
    static void OnTransmitterEvent(const std::shared_ptr<DataSender>& owner,
                                   const TransmitterEvent& event);

private:
    void SendEvent(const TransmitterEvent& event) const;

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<Transmitter> m_transmitter;
};

}  // namespace kldatatransceiver
