#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace klhelper
{

class BCommand;
class CStreamData;

// Rebuilds whole command records from a byte stream that arrives in pieces of
// any size, optionally compressed: the owner appends what it receives and then
// takes out every command that has become complete. A command may be split at
// any byte; nothing is consumed until a whole head or value is buffered.
//
// Stream boundaries are marked on the delivered commands with parameter 244
// (2 bytes, little-endian): bit 0 on the commands of the first buffer fill
// after construction, Reset or Clear, and on those of the fill after a
// start-of-stream flag was ORed in; bit 1 on a command that empties the buffer
// once an end-of-stream flag was ORed in.
//
// Threads: any; every operation holds the reader's lock (the stream buffer has
// a lock of its own).
class BCommandStreamReader
{
public:
    static constexpr std::uint8_t kParamStreamBoundary = 244;
    static constexpr std::uint16_t kStreamStart = 0x01;
    static constexpr std::uint16_t kStreamEnd = 0x02;

    // `stream` is the owner's buffer, plain or decompressing (mode 0 or 2).
    explicit BCommandStreamReader(std::shared_ptr<CStreamData> stream);
    ~BCommandStreamReader();
    BCommandStreamReader(const BCommandStreamReader&) = delete;
    BCommandStreamReader& operator=(const BCommandStreamReader&) = delete;

    // Appends the bytes (decompressing them when the buffer does); nothing for
    // length 0. False when the buffer refused them (logged by the buffer).
    bool Append(const void* bytes, std::uint32_t length);
    // The next complete command, or null when the buffered bytes do not
    // complete one. A parameter length the record format rejects
    // (0x7FFFFFFB or more) is logged and empties the reader: the stream
    // cannot be resynchronised after it.
    std::shared_ptr<BCommand> TryReadCommand();
    // ORs a received stream packet's flags (kStreamStart, kStreamEnd) in.
    void AddStreamFlags(std::uint16_t flags);

    // A new compression stream (dropping buffered bytes) and no partial command.
    void Reset();
    // No buffered bytes and no partial command; the compression stream goes on.
    void Clear();

private:
    enum State : std::int32_t
    {
        ExpectCommandHead = 0,
        ExpectParameterHead = 1,
        ExpectParameterBytes = 2,
    };

    enum class Step
    {
        NeedMoreBytes,  // the unit is not buffered yet; nothing was consumed
        Consumed,       // the unit was read; the command is not complete
        Completed,      // the command is complete
        Malformed,      // the stream breaks the record format
    };

    Step ReadCommandHead();
    Step ReadParameterHead();
    Step ReadParameterBytes();
    // Counts a parameter: Completed when it was the command's last.
    Step CountParameter();
    std::shared_ptr<BCommand> Finish();
    void DropPartialCommand();

    std::shared_ptr<CStreamData> m_stream;
    std::shared_ptr<BCommand> m_command;
    std::uint8_t m_parametersLeft = 0;
    std::int32_t m_state = ExpectCommandHead;
    std::uint8_t m_parameterId = 0;
    std::uint32_t m_parameterLength = 0;
    std::uint16_t m_streamFlags = 0;
    std::uint8_t m_pendingFlags = 1;
    std::mutex m_mutex;
};

}  // namespace klhelper
