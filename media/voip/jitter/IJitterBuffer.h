#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace klmultimedia
{

// The payload a jitter buffer holds for a frame; the buffer only moves the
// handle.
class IJitterBufferPacketData
{
public:
    virtual ~IJitterBufferPacketData() = default;
};

// A frame handed to a jitter buffer and back (copied by value).
struct JitterBufferPacket
{
    std::int32_t stamp = 0;                         // the sender's frame counter
    std::shared_ptr<IJitterBufferPacketData> data;  // empty in placeholders and empty results
    std::uint32_t marker = 0;             // 1 in placeholders and empty results, else carried
    std::array<std::uint8_t, 16> info{};  // carried unchanged
};

// The results of a get, by the names of the behaviour log.
enum JitterBufferResult : std::uint32_t
{
    ResultSourcePacket = 0,
    ResultEmptyReasonEmptyBuffer = 1,
    // The head was a placeholder: the next frame's payload under its stamp.
    ResultNextSourcePacketReasonMissingSourcePacket = 2,
    ResultEmptyReasonMissingSourcePacket = 3,
    ResultEmptyReasonInsertion = 4,
    ResultEmptyReasonStatusRampingUp = 5,
    ResultEmptyReasonStatusShut = 6,
};

// What a peek finds at the buffer's head; the numbers are those of the get's
// results for the same head.
enum class JitterBufferPeek : std::uint32_t
{
    Frame = ResultSourcePacket,
    Empty = ResultEmptyReasonEmptyBuffer,
    Placeholder = ResultEmptyReasonMissingSourcePacket,
};

// A de-jitter buffer of one received voice stream: Put with each frame as it
// arrives, Get once per frame period. Sizes in frames, times in microseconds.
class IJitterBuffer
{
public:
    IJitterBuffer() = default;
    virtual ~IJitterBuffer() = default;
    IJitterBuffer(const IJitterBuffer&) = delete;
    IJitterBuffer& operator=(const IJitterBuffer&) = delete;

    virtual void Reset() = 0;
    virtual std::uint32_t SetMinimumTargetSize(std::uint32_t frames) = 0;
    virtual void Put(const JitterBufferPacket& packet) = 0;
    // The sender stopped after `lastStamp`.
    virtual void SenderStopped(std::int32_t lastStamp) = 0;
    // `timeUs` 0 means now.
    virtual JitterBufferResult Get(JitterBufferPacket& packet, std::int64_t timeUs) = 0;
    // The head without taking it: a frame or a placeholder (copied into
    // `packet`), or nothing.
    virtual JitterBufferPeek Peek(JitterBufferPacket& packet) = 0;
    virtual std::uint32_t GetSize() = 0;
    virtual std::uint32_t GetTargetSize() const = 0;
    virtual void SetLogPrefix(const std::wstring& prefix, const std::wstring& name) = 0;
    virtual void SetObserverName(const std::wstring& name) = 0;
    virtual void SetStreamInfo(bool lossless, bool ordered) = 0;
    virtual void WriteStatistics() = 0;
};

}  // namespace klmultimedia
