#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include <boost/system/error_code.hpp>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

class BCommand;

// The originator's waits for acknowledgements of router commands, by
// (command ID, target ID): each ends exactly once, with the receiver's
// acknowledgement, a relay's no-route report, its time-out (result 2) or the
// shutdown (CancelAll, result 4); whatever comes later finds nothing and is
// logged at level 100.
//
// Threads: any. One mutex guards the map; handlers run after it is released
// (so a handler may register a new wait), time-outs on the I/O worker.
class RCmdAckMap
{
public:
    // (ack result, sender that answered, reply payload).
    using AckHandler =
        std::function<void(std::uint32_t ackResult, std::uint32_t senderID, const ByteArrayTuple&)>;

    RCmdAckMap() = delete;

    // A second wait under the same key is logged at level 300 and dropped
    // without a call; the first stays.
    static void AddAckHandler(std::uint32_t commandID, std::uint32_t targetID, AckHandler handler,
                              std::chrono::microseconds timeout);
    static void RemoveAckHandler(std::uint32_t commandID, std::uint32_t targetID,
                                 std::uint32_t senderID, std::uint32_t ackResult,
                                 const ByteArrayTuple& payload);
    // The receiver's acknowledgement: it ends the wait only when it comes from
    // the command's target (any sender for the reserved targets, which the
    // servers answer); another sender's is logged at level 200 and ignored.
    static void AcknowledgeFromReceiver(std::uint32_t commandID, std::uint32_t targetID,
                                        std::uint32_t senderID, std::uint32_t ackResult,
                                        const ByteArrayTuple& payload);
    // Ends every wait with result 4, in key order.
    static void CancelAll();
    static std::size_t GetPendingCount();
};

}  // namespace klhelper

namespace klrcmd
{

// What a caller of a router command with acknowledgement gets: an "RCommand"
// error code and the receiver's reply (empty unless Success).
using ReplyHandler =
    std::function<void(const boost::system::error_code&, const klhelper::BCommand&)>;

// Adapts the acknowledgement map's call to the caller's handler: maps the ack
// result to its RCommand code and, for Success with a payload, parses the
// reply command (a payload that does not parse is logged at level 200 and
// reaches the caller as Success with the parameters read so far).
void AckWrapper(const ReplyHandler& handler, std::uint32_t ackResult, std::uint32_t senderID,
                const klhelper::ByteArrayTuple& payload);

}  // namespace klrcmd
