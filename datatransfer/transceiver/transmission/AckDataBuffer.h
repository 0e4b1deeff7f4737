#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/threads/CEvent.h"

namespace kldatatransceiver
{

class TransmissionControl;

// A message of a receive buffer to the partner, which its receiver turns
// into a chunks command.
struct ChunkRequest
{
    enum Kind : std::uint32_t
    {
        Request = 1,
        Acknowledge = 2,
        Abort = 4,
        // An abort after the data was complete: the partner takes it as a
        // transmission that ended well.
        AbortAfterCompletion = 5,
    };

    std::uint32_t kind = 0;
    std::uint32_t transmissionId = 0;
    std::uint32_t streamId = 0;
    std::uint32_t rowIndex = 0;
    std::uint32_t dataIndex = 0;
    std::wstring text;
};

// The acknowledged receive buffer of a data receiver: it requests one row
// (or one file of a row) from the partner, keeps the bytes that arrive until
// a reader takes them, and acknowledges one block (the length of the
// request's first packet) per block consumed, so that the partner sends only
// as fast as this side reads. Small items that the partner attached to
// earlier packets (extended data) are served from a cache without asking.
//
// The receiver appends and sets results on its thread, the reader requests,
// reads and aborts on its own; the flags and the result code are atomics
// announced through the event, the storage is under the mutex. Messages go
// out through `send` outside the mutex; it must not destroy the buffer.
class AckDataBuffer
{
public:
    static constexpr std::uint32_t kInitialCapacity = 1048576;
    static constexpr std::uint32_t kWholeRow = 0xFFFFFFFF;
    // How long a read waits for data before it reports silence (status 5).
    static constexpr std::chrono::milliseconds kDefaultWaitLimit{60000};

    // Read statuses besides a transfer's own failure codes.
    static constexpr std::uint32_t kStatusWaitFailed = 0;
    static constexpr std::uint32_t kStatusData = 4;
    static constexpr std::uint32_t kStatusSilence = 5;
    static constexpr std::uint32_t kStatusComplete = 6;

    AckDataBuffer(std::uint32_t transmissionId, std::uint32_t streamId,
                  std::function<void(const ChunkRequest&)> send,
                  std::shared_ptr<TransmissionControl> control,
                  std::uint64_t participantIdentifier);
    // Aborts, then wakes a waiting reader (which reports a failed wait).
    ~AckDataBuffer();
    AckDataBuffer(const AckDataBuffer&) = delete;
    AckDataBuffer& operator=(const AckDataBuffer&) = delete;

    // The reader's side. A size of 0 completes at once without a message.
    void StartRequest(std::uint32_t rowIndex, std::uint32_t dataIndex, std::uint64_t size);
    // Up to `maximum` bytes; `status` is 6 with data or at the end of a
    // complete request, the failure code of a failed one, 5 after the wait
    // limit without data, 0 when the wait failed.
    std::uint32_t Read(std::uint32_t maximum, std::uint8_t* destination, std::uint32_t& status);
    void Abort();

    // The receiver's side.
    void Append(const std::uint8_t* bytes, std::uint32_t length, bool acknowledge);
    // Parses ExtendedData items; one that does not parse ends the list.
    void CacheExtendedData(const std::vector<klhelper::ByteArrayTuple>& items);
    // 4 and 6: the data is complete; anything else: the request failed.
    void SetResult(std::uint32_t code);

    void Reset();
    bool IsTransferRunning() const { return m_resultCode.load() == 0; }
    std::uint32_t GetDataIndex() const { return m_dataIndex.load(); }
    std::uint32_t GetResultCode() const { return m_resultCode.load(); }
    std::uint32_t GetStreamId() const { return m_streamId; }
    std::uint64_t GetParticipantIdentifier() const { return m_participant; }
    const std::shared_ptr<TransmissionControl>& GetTransmissionControl() const { return m_control; }
    // Tests shorten the wait.
    void SetWaitLimit(std::chrono::milliseconds limit) { m_waitLimit = limit; }

    bool TakeCachedData(std::uint32_t rowIndex, std::uint32_t dataIndex);
    void SendRequest(std::uint32_t rowIndex, std::uint32_t dataIndex);

private:
    // Takes up to `maximum` stored bytes into `destination` once that many
    // are stored or the data is complete, and counts the blocks to
    // acknowledge; false (nothing taken) when the reader must wait on.
    bool TakeStoredBytes(std::uint32_t maximum, std::uint8_t* destination, std::uint32_t& taken,
                         std::uint64_t& acknowledgements);
    void Send(std::uint32_t kind, std::uint32_t rowIndex = 0, std::uint32_t dataIndex = 0) const;

    const std::uint32_t m_transmissionId;
    const std::uint32_t m_streamId;
    const std::function<void(const ChunkRequest&)> m_send;
    const std::shared_ptr<TransmissionControl> m_control;
    const std::uint64_t m_participant;

    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_storage;
    std::uint64_t m_consumedBytes = 0;
    std::uint32_t m_blockSize = 0;
    bool m_sendAcknowledgements = true;
    std::map<std::uint32_t, std::shared_ptr<std::map<std::uint32_t, klhelper::ByteArrayTuple>>>
        m_cache;

    klhelper::CEvent m_event{true};
    std::atomic<bool> m_completed{false};
    std::atomic<bool> m_failed{false};
    std::atomic<std::uint32_t> m_resultCode{6};
    std::atomic<std::uint32_t> m_dataIndex{0};
    std::chrono::milliseconds m_waitLimit = kDefaultWaitLimit;
};

}  // namespace kldatatransceiver
