#pragma once

#include <cstdint>

#include <boost/signals2/connection.hpp>

#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class BCommand;
class CCommand;
}  // namespace klhelper

namespace klnetwork
{

// The session's stream manager: the meeting's data streams (screen, audio,
// video) of a session arrive here as CMD_DATA_STREAM packets. The streams
// belong to the meeting network; until they are part of the program a
// packet that arrives is logged at warning level and dropped, and no process
// subscribes to a stream; a command for the streams is dropped the same way.
//
// Of the router's meeting commands it already takes what the participant
// list needs, on the meeting-command receiver's filter: a command without
// error parameter 4 or with an error in it is dropped, an added participant
// (type 4) and a removed one (type 5) go to the persistent participant
// manager (the removal of the own participant closes the session), and
// EndSession (type 9) is logged and taken.
//
// Threads: the transport session's strand.
class CStreamManager : public KLSessionInformationMember
{
public:
    using KLSessionInformationMember::KLSessionInformationMember;

    // Connects to the meeting-command receiver's filter.
    void OnSessionCreated() override;

    virtual void ReceivedDataStream(const klhelper::CCommand& command);
    // A session command for the partner, to go into one of the session's
    // own streams; without streams it is logged at warning level and
    // dropped.
    virtual void OutgoingKLCommand(const klhelper::BCommand& command);
    // Unsubscribes the process types of the mask from every stream.
    virtual void RemoveSubscribers(std::uint32_t processMask);
    // True when the command is taken here (dropped or handled).
    bool Received_MeetingCommand(klhelper::BCommand& command);

private:
    bool ParticipantAdded(const klhelper::BCommand& command);
    bool ParticipantRemoved(const klhelper::BCommand& command);

    boost::signals2::scoped_connection m_receiverConnection;
};

}  // namespace klnetwork
