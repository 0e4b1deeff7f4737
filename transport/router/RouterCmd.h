#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/router/RouterCmdHeader.h"

namespace klhelper
{

class BCommand;

// Router commands in chunks. The static half cuts a serialised command into
// CMD_ROUTERCMD chunks (consecutive sequences from the process-wide counter;
// flags 1 on the first, 2 on the last chunk, 4 and 8 with it when an
// acknowledgement is wanted, which is then registered in RCmdAckMap under the
// last chunk's sequence and the target). An object collects the chunks that
// arrive on one session, per sender, until a command is complete, and then
// parses it.
//
// Reassembly is bounded, because the chunks come from outside: a command of
// more than kMaxCommandBytes is discarded, at most kMaxPartialCommands
// senders may have a command in progress (the one idle longest gives way),
// and a command that got no chunk for kPartialIdleLimit is dropped; each of
// these is logged.
//
// Threads: the static operations from any thread (the counter is atomic). An
// object has no lock: its handler feeds it one chunk at a time.
class RouterCmd
{
public:
    static constexpr std::uint32_t kMaxChunkData =
        CCommand::kMaxPayloadLength - tRouterCmd::kSize;  // 32,744
    static constexpr std::size_t kMaxCommandBytes = 16 * 1024 * 1024;
    static constexpr std::size_t kMaxPartialCommands = 1024;
    static constexpr std::chrono::seconds kPartialIdleLimit{60};

    static std::vector<CCommand> MakeRouterCommands(const BCommand& command, std::uint32_t targetID,
                                                    std::uint32_t senderID,
                                                    klrcmd::ReplyHandler ackHandler,
                                                    std::chrono::microseconds ackTimeout);
    // An empty input gives no chunks (a handler is then registered under
    // command ID 0).
    static std::vector<CCommand> SplitIntoChunks(const std::uint8_t* data, std::uint32_t length,
                                                 std::uint32_t targetID, std::uint32_t senderID,
                                                 std::uint16_t commandType,
                                                 std::chrono::microseconds ackTimeout,
                                                 RCmdAckMap::AckHandler ackHandler);

    RouterCmd() = default;

    // True when the chunk completed a command (then exactly one Deserialize
    // call, by the last chunk's commandType, takes it); false for a chunk in
    // the middle, a duplicate or a discarded oversized command. Throws
    // CException (code 0): "Command too short", "Header too short", "Not
    // enough data for header", "Not enough data for offsetToData and
    // lengthOfData", "Command already finished", "First chunk is missing
    // from big command", "Chunk is missing from big command".
    bool AddCCommand(const CCommand& chunk);
    bool AddCCommands(const std::vector<CCommand>& chunks);

    // Each parses the completed command and empties it; false when none was
    // complete or it does not parse.
    bool DeserializeBCmd(BCommand& command);
    bool DeserializeCCmd(CCommand& command);
    bool DeserializeCCmds(std::vector<CCommand>& commands);

    std::size_t GetPartialCount() const { return m_Partial.size(); }

private:
    struct Entry
    {
        std::uint32_t firstSequence = 0;
        std::uint32_t lastSequence = 0;
        std::vector<std::uint8_t> data;
        bool started = false;
        bool lastChunkReceived = false;
        std::uint64_t lastActivityMs = 0;
    };

    Entry& EntryOf(std::uint32_t senderID, std::uint64_t nowMs);
    void ExpireIdleEntries(std::uint64_t nowMs);
    bool AddPartialChunk(const tRouterCmd& header, const std::uint8_t* data);
    bool AcceptChunkSequence(Entry& entry, const tRouterCmd& header);
    void ClearCompleted();
    [[noreturn]] void FailCompleted();

    std::map<std::uint32_t, Entry> m_Partial;
    std::vector<std::uint8_t> m_Completed;
    bool m_Finished = false;
};

}  // namespace klhelper
