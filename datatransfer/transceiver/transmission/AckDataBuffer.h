#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"

namespace kldatatransceiver
{

class TransmissionControl;

// What a receive buffer reports to its receiver.
struct BufferEvent
{
    enum Type : std::uint32_t
    {
        RequestItem = 1,
        Acknowledge = 2,
        Aborted = 4,
        Finished = 5,
    };

    std::uint32_t type = 0;
    std::uint32_t transmissionId = 0;
    std::uint32_t streamId = 0;
    std::uint32_t format = 0;
    std::uint32_t index = 0;
};

// The receive buffer of a data receiver: the partner's packages are queued
// into it, a consumer reads them out, and every package's worth of consumed
// data is acknowledged, so a slow consumer throttles the sender. Small items
// that arrived attached to a package are kept by format and index and served
// from there when they are requested.
//
// Any thread; the owner callback is called outside the buffer's lock and
// must not destroy the buffer. The destructor reports Finished after a
// complete item, else Aborted.
class AckDataBuffer
{
public:
    static constexpr std::uint32_t kInitialCapacity = 1048576;

    enum ReadResult
    {
        ReadData,      // bytes were read
        ReadComplete,  // the item is complete and everything was read
        ReadEnded,     // the item ended abnormally (GetCompletionCode)
        ReadTimedOut,  // no data within the time limit
    };

    AckDataBuffer(std::uint32_t transmissionId, std::uint32_t streamId,
                  std::function<void(const BufferEvent&)> owner,
                  std::shared_ptr<TransmissionControl> control,
                  std::uint64_t participantIdentifier);
    ~AckDataBuffer();
    AckDataBuffer(const AckDataBuffer&) = delete;
    AckDataBuffer& operator=(const AckDataBuffer&) = delete;

    // The receiver's side.
    void Append(const std::uint8_t* bytes, std::uint32_t length, bool acknowledge);
    // Parses serialised ExtendedData records; a record that does not parse
    // ends the list.
    void AddExtendedData(const std::vector<klhelper::ByteArrayTuple>& records);
    // Codes 4 and 6: the data is complete; any other code ends it abnormally.
    void Complete(std::uint32_t code);
    std::uint32_t GetCurrentIndex() const;
    bool IsActive() const;

    // The consumer's side. Makes the item current: one that arrived attached
    // is served from the cache, else it is requested from the partner.
    void Request(std::uint32_t format, std::uint32_t index);
    // Up to `maximum` bytes of the current item, waiting at most `timeout`
    // for data to arrive.
    ReadResult Read(std::uint8_t* destination, std::uint32_t maximum, std::uint32_t& length,
                    std::chrono::milliseconds timeout);
    std::uint32_t GetCompletionCode() const;
    std::uint64_t GetParticipantIdentifier() const { return m_participant; }

private:
    static bool IsCompleteCode(std::uint32_t code) { return code == 4 || code == 6; }
    void Report(std::uint32_t type, std::uint32_t format, std::uint32_t index) const;

    const std::uint32_t m_transmissionId;
    const std::uint32_t m_streamId;
    const std::function<void(const BufferEvent&)> m_owner;
    const std::shared_ptr<TransmissionControl> m_control;
    const std::uint64_t m_participant;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::uint8_t> m_data;
    std::size_t m_readOffset = 0;
    // Acknowledged bytes still in the buffer, and consumed ones not yet
    // acknowledged.
    std::uint64_t m_acknowledgedPending = 0;
    std::uint64_t m_consumedUnacknowledged = 0;
    std::map<std::pair<std::uint32_t, std::uint32_t>, klhelper::ByteArrayTuple> m_cache;
    std::uint32_t m_currentIndex = 0;
    std::uint32_t m_completionCode = 0;
    bool m_complete = false;
    bool m_active = false;
};

}  // namespace kldatatransceiver
