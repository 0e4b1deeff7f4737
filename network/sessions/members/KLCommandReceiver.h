#pragma once

#include <cstdint>

#include "network/sessions/members/BCommandClassHandler.h"

namespace klnetwork
{

// The session-command receiver (class 4): decides which local processes get
// each of the partner's session commands, by type: the interface process
// (2), the desktop process (4), both (6), the session's default mask (the
// record's interface target), or none (a mask of 0). On the way a few
// commands change the record: the partner's information (type 7) sets the
// partner texts and ID (and, when the partner takes no meeting commands,
// make it the second participant of the session's participant manager), the
// session settings (type 49) whether the partner takes meeting commands and
// whether it takes over this machine's meeting seat; 28 to 30 set the OS session's remote logoff
// time; a file-transfer command (200 to 255) while no interface process serves the OS session is
// refused towards the partner. The direction control holds and replays commands through the filter
// and post-signals.
//
// Threads: the thread that delivers the partner's commands (the I/O
// worker); the record's fields written here are plain values.
class KLCommandReceiver : public BCommandClassHandler
{
public:
    using BCommandClassHandler::BCommandClassHandler;

    // The process mask for the command, after its effects on the record.
    std::uint32_t RouteCommand(klhelper::BCommand& command);

protected:
    void DefaultHandler(klhelper::BCommand& command) override;

private:
    void PartnerInformation(const klhelper::BCommand& command);
    void SessionSettings(const klhelper::BCommand& command);
    // Closes the meeting that holds this OS session's seat while nobody
    // joined it, then registers this session with the connection guard.
    void TakeOverMeetingSeat();
    void FileTransferGate();
};

}  // namespace klnetwork
