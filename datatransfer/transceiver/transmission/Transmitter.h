#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class CThread;
}

namespace kldatatransceiver
{

class ITransmissionData;
class TransmissionControl;

// What a transmitter hands to its owner.
struct TransmitterEvent
{
    enum Type : std::uint32_t
    {
        Package = 1,
        LastPackageSent = 2,
        NoData = 3,
        ReadError = 4,
        Aborted = 5,
    };

    std::uint32_t type = 0;
    std::uint32_t transmissionId = 0;
    std::uint32_t streamId = 0;
    // Package: the package's length (may be 0) and its bytes, valid during
    // the call only; the serialised ExtendedData records of attached items.
    std::uint32_t length = 0;
    const std::uint8_t* data = nullptr;
    std::vector<klhelper::ByteArrayTuple> extras;
};

// Sends the items of a source as runs of packages on a thread of its own
// ("FileTransmitter"), keeping at most send-ahead + 1 packages
// unacknowledged; each Ack lets one more go.
//
// Transmit, Abort, Stop, SetData and SignalNoData come from the owner's
// threads, Ack from the thread that delivers the partner's
// acknowledgements. Package events (and their end, read errors and aborts
// found while reading) are reported on the transmitter's thread; the owner
// callback must not block for long. The callback may drop the last
// reference to the transmitter or call Stop or Abort: on its own thread the
// transmitter does not join itself, it hands the ending thread over (the
// thread works on state of its own, which outlives the transmitter).
class Transmitter : public std::enable_shared_from_this<Transmitter>
{
public:
    static constexpr std::uint32_t kFirstItem = 0xFFFFFFFF;

    Transmitter(std::function<void(const TransmitterEvent&)> owner, std::uint32_t transmissionId,
                std::uint32_t streamId, std::shared_ptr<TransmissionControl> control,
                const klhelper::ParticipantIdentifier& participant);
    // Aborts: a transmission that still runs reports Aborted first.
    virtual ~Transmitter();
    Transmitter(const Transmitter&) = delete;
    Transmitter& operator=(const Transmitter&) = delete;

    // Stops first; a source with a known total size scales the control.
    void SetData(const std::shared_ptr<ITransmissionData>& data);
    bool HasData() const;
    void SetStorePath(const std::wstring& path);
    // Starts sending the item at `startIndex` (kFirstItem: item 0); a
    // package size other than 0 goes to the control. A running transmission
    // is ended first and the counters restart. `list` is kept, not read.
    void Transmit(std::uint32_t format, std::uint32_t startIndex, std::uint32_t packageSize,
                  const std::vector<std::shared_ptr<void>>& list);
    // One package was acknowledged.
    void Ack();
    // Ends the transmission (reporting Aborted when it ran) and the thread.
    void Abort();
    // Ends the thread without an event.
    void Stop();
    // Reports NoData on the caller's thread.
    void SignalNoData();
    bool IsTransmitting() const;
    std::uint64_t GetBytesSent() const;
    const klhelper::ParticipantIdentifier& GetParticipantId() const { return m_participant; }

private:
    struct State;

    // Ends the current thread: asks it to return, wakes it and joins it, or
    // hands it over when called on it.
    void EndThread();
    static void Run(const std::shared_ptr<State>& state);
    static void TransmitData(State& state);
    static void SendPackages(State& state, ITransmissionData& data, std::uint8_t* buffer,
                             std::uint32_t bufferSize);
    static void HandleDataChunkResult(State& state, ITransmissionData& data, std::uint32_t status,
                                      const std::uint8_t* buffer, std::uint32_t length,
                                      std::uint32_t packageSize);
    static std::vector<klhelper::ByteArrayTuple> CollectAttachedItems(State& state,
                                                                      ITransmissionData& data,
                                                                      std::uint32_t used,
                                                                      std::uint32_t packageSize);

    std::shared_ptr<State> CurrentState() const;

    const klhelper::ParticipantIdentifier m_participant;
    // Guards the two pointers below (Ack reads the state on another thread).
    mutable std::mutex m_mutex;
    // The state of the current thread; replaced when a thread ends, so that
    // a thread that is handed over keeps the state it ran on.
    std::shared_ptr<State> m_state;
    std::unique_ptr<klhelper::CThread> m_thread;
};

}  // namespace kldatatransceiver
