#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
class BCommandStreamReader;
class CStreamData;
}  // namespace klhelper

namespace klnetwork
{

class CPacketCache;

// The registration data of one meeting stream, as the router's
// stream-registered command (type 1) describes it.
struct RegStreamInfo
{
    klhelper::ParticipantIdentifier source;
    std::uint32_t streamID = 0;
    std::uint32_t streamType = 0;
    std::uint8_t priority = 0;  // parameter 101
    std::uint8_t flag102 = 0;
    // Every command starts in an empty buffer (a reset point per command).
    std::uint8_t flag103 = 0;
    std::uint8_t privateStream = 0;      // parameter 104
    std::uint32_t compression = 1;       // parameter 105; 1 uncompressed
    std::uint8_t yieldsCongestion = 0;   // parameter 106
    std::uint64_t requiredFeatures = 0;  // parameter 107
    std::uint32_t answerTo = 0;          // parameter 250
    std::uint32_t requesterMask = 0;     // local processes that asked
    std::uint8_t flag240 = 0;

    // Guards the stream's state (its buffer, queue, counters, parser, cache
    // and subscribed flag in the records below).
    mutable std::mutex mutex;
};

// One command in an own stream's send queue.
struct OutgoingCommand
{
    static constexpr std::uint32_t kNotInBuffer = 0xFFFFFFFFu;
    static constexpr std::uint32_t kAnyOSSession = 0xFFFFFFFFu;

    klhelper::ByteArrayTuple bytes;  // the serialised command
    std::uint32_t copied = 0;        // bytes already in the stream buffer
    std::uint16_t flags = 0;         // parameter 244
    std::uint32_t compression = 0;   // parameter 239; 0 the stream's
    // Where the command ends in the stream buffer, once wholly copied.
    std::uint32_t endOffset = kNotInBuffer;
    std::shared_ptr<klhelper::BCommand> acknowledgement;
    std::uint32_t ackProcessMask = 0;            // parameter 243
    std::uint32_t ackOSSession = kAnyOSSession;  // parameter 242
};

// A stream on which this participant sends.
struct OwnStream : RegStreamInfo
{
    OwnStream();
    ~OwnStream();

    std::uint32_t packetCounter = 0;  // ID of the last packet sent
    std::unique_ptr<klhelper::CStreamData> buffer;
    std::deque<OutgoingCommand> queue;
    // UTC microseconds of the last packet (or of becoming pending).
    std::int64_t lastSendMicros = 0;
    bool completedMarked = false;
};

// A stream of another participant.
struct RemoteStream : RegStreamInfo
{
    RemoteStream();
    ~RemoteStream();

    std::shared_ptr<klhelper::CStreamData> buffer;
    std::unique_ptr<klhelper::BCommandStreamReader> parser;
    std::uint32_t lastPacketID = 0;
    std::shared_ptr<CPacketCache> cache;
    bool subscribed = false;
};

// One of the nine slots that parameter 245 of an outgoing product command
// selects (index 1 stands for the private streams instead).
struct PredefinedStream
{
    std::uint32_t streamType = 0;
    std::uint8_t priority = 128;
    std::uint8_t flag102 = 0;
    std::uint8_t flag103 = 0;
    std::uint32_t streamID = 0;          // 0 while not registered
    std::uint32_t pendingCommandID = 0;  // 0 while no registration runs
    std::uint32_t compression = 0;
    std::uint64_t requiredFeatures = 0;
    std::deque<std::shared_ptr<klhelper::BCommand>> waiting;
};

// An acknowledgement for the local processes, sent once the packet that
// carried the last byte of its command has left.
struct SendAcknowledgeTask
{
    std::shared_ptr<klhelper::BCommand> command;
    std::uint32_t processMask = 0;
    std::uint32_t osSession = OutgoingCommand::kAnyOSSession;
};

}  // namespace klnetwork
