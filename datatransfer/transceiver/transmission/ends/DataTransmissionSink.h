#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
}

namespace kldatatransceiver
{

class DataReceiver;
class DataTransceiverBaseParticipantOptions;

// The transmissions this participant receives from one partner, by
// transmission id, and the parser of the partner's packages and end codes
// (chunks commands, type 63).
//
// Commands arrive on the thread that delivers the session's commands. The
// map is guarded by a recursive mutex; receivers are called on copies
// outside it, except in StopAll and RemoveReceiver.
class DataTransmissionSink : public std::enable_shared_from_this<DataTransmissionSink>
{
public:
    explicit DataTransmissionSink(std::shared_ptr<DataTransceiverBaseParticipantOptions> options);
    virtual ~DataTransmissionSink();

    void SinkProcessCommand(const klhelper::BCommand& command);
    bool AddReceiver(std::uint32_t transmissionId, std::shared_ptr<DataReceiver> receiver);
    std::shared_ptr<DataReceiver> FindReceiver(std::uint32_t transmissionId) const;
    bool HasReceiver(std::uint32_t transmissionId) const;
    // Stops the receiver (it aborts) and forgets it.
    void RemoveReceiver(std::uint32_t transmissionId);
    // Forgets the receiver without stopping it (one that has ended).
    void ForgetReceiver(std::uint32_t transmissionId);
    std::map<std::uint32_t, std::shared_ptr<DataReceiver>> CopyReceivers() const;
    void SinkQueue(std::uint32_t transmissionId, const std::uint8_t* bytes, std::uint32_t length,
                   const std::vector<klhelper::ByteArrayTuple>& extras);
    void SinkSignalFileCompletion(std::uint32_t transmissionId, std::uint32_t code);
    bool IsReceiving(std::uint32_t transmissionId) const;
    bool IsAnyReceiving() const;
    void StopAll();

    const std::shared_ptr<DataTransceiverBaseParticipantOptions>& GetOptions() const
    {
        return m_options;
    }

private:
    const std::shared_ptr<DataTransceiverBaseParticipantOptions> m_options;
    mutable std::recursive_mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<DataReceiver>> m_receivers;
};

}  // namespace kldatatransceiver
