#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "datatransfer/transceiver/transmission/ends/DataTransmissionEnd.h"

namespace kldatatransceiver
{

class AckDataBuffer;
class DataTransceiverBaseParticipantOptions;
class TransmissionControl;
struct ChunkRequest;

// The receiving end of one transmission: owns the receive buffer into which
// the partner's packages are queued and turns the buffer's events
// (requests, acknowledgements, the end) into chunks commands to the
// partner.
//
// Held by a shared pointer. Commands go out on the consumer's thread and on
// the thread that stops the receiver. The buffer pointer is read and
// replaced under a recursive mutex.
class DataReceiver : public DataTransmissionEnd, public std::enable_shared_from_this<DataReceiver>
{
public:
    DataReceiver(std::uint32_t transmissionId,
                 std::shared_ptr<DataTransceiverBaseParticipantOptions> options, std::uint32_t kind,
                 std::uint32_t mode);
    ~DataReceiver() override;

    void StopTransmission(std::uint32_t transmissionId) override;
    // Creates the receiving status.
    void RegisterStatus(std::uint32_t key, std::uint64_t totalSize, bool flag);

    // A new receive buffer with `control`, replacing the old one.
    void ReceiverStart(std::uint32_t transmissionId, std::shared_ptr<TransmissionControl> control);
    // While a buffer exists: tells the partner (aborted, or ended after the
    // data), releases the buffer and ends the status.
    void ReceiverStop(std::uint32_t transmissionId, bool abort);
    void ReceiverQueue(std::uint32_t transmissionId, const std::uint8_t* bytes,
                       std::uint32_t length, const std::vector<klhelper::ByteArrayTuple>& extras);
    void ReceiverSignalFileCompletion(std::uint32_t transmissionId, std::uint32_t code);
    std::shared_ptr<AckDataBuffer> GetBuffer() const;
    bool IsReceiving() const;

    // The send function of the buffers made for this receiver (with a weak
    // reference to it, see MakeOwnerCallback): turns the buffer's message
    // into a chunks command to the partner.
    static void SendSinkRequest(const std::shared_ptr<DataReceiver>& owner,
                                const ChunkRequest& request);

private:
    void SendRequest(const ChunkRequest& request) const;

    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<AckDataBuffer> m_buffer;
};

}  // namespace kldatatransceiver
