#pragma once

#include <cstdint>
#include <memory>

#include "core/wire/ipc/IpcFrame.h"

namespace klhelper
{

class BCommand;
class CStreamData;

// Takes the commands of the loopback IPC link out of the bytes received so
// far, one frame at a time: a header size other than 8, a payload above the
// current limit or a payload that is not exactly one command record rejects
// the stream (the connection must then be closed; nothing more is read).
//
// The limit is checked when the header arrives, before any of the payload is
// waited for: a connection that has not proved who it is gets a limit just
// above the handshake's own records, so that an announced length cannot make
// the receiver hold megabytes for a stranger.
//
// Not synchronised: the owner serialises every call (the TCP connector under
// its read mutex).
class IpcFrameReader
{
public:
    enum class Result
    {
        Command,   // `command` holds the next command
        NeedMore,  // the next frame is not complete yet
        Rejected   // malformed or too large; the stream is done
    };

    // The largest payload accepted from the next header on.
    void SetMaxPayloadLength(std::uint32_t length) { m_maxPayloadLength = length; }
    std::uint32_t GetMaxPayloadLength() const { return m_maxPayloadLength; }

    // `peerProcessId` only names the peer in log lines (which never show
    // payload bytes: the records carry passwords).
    Result Next(CStreamData& received, std::shared_ptr<BCommand>& command,
                std::int32_t peerProcessId);

private:
    enum class State
    {
        ExpectHeaderSize,
        ExpectHeader,
        ExpectPayload,
        Rejected
    };

    Result Reject();

    State m_state = State::ExpectHeaderSize;
    IpcFrame::Header m_header;
    std::uint32_t m_maxPayloadLength = IpcFrame::kMaxPayloadLength;
};

}  // namespace klhelper
