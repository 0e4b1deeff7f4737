#pragma once

// The meeting router's side of meeting commands (CMD_MEETING_CONTROL, class
// 6) for network sessions made by the session registry: it takes every
// meeting command the sessions send (on their transport-command senders'
// filters, so nothing reaches a transport), records it, and routes it on
// Pump as a router does: to the session whose participant parameter 2
// names, to every other attached session for the all-participants
// identifier, nowhere for anything else; unchanged, as a router passes a
// participant's command on. Commands the router itself sends (participants
// added and removed, EndSession) carry parameter 4 = 0. The router's side
// of meeting-authentication commands (CMD_MEETING_AUTHENTICATION, class 8)
// is kept apart: what the sessions send is recorded as sent, byte for
// byte, and the router's own go to a session's command receiver.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"

namespace klnetwork
{
class KLSessionInformation;
}

namespace kltest
{

class ScriptedRouterPeer
{
public:
    struct Record
    {
        // The attached session that sent it (its index).
        std::size_t from;
        klhelper::BCommand command;
    };

    ScriptedRouterPeer() = default;
    ScriptedRouterPeer(const ScriptedRouterPeer&) = delete;
    ScriptedRouterPeer& operator=(const ScriptedRouterPeer&) = delete;

    // The session's meeting commands come here from now on; it is
    // reached under `participant` (its own participant identifier, which
    // the session's participant manager takes too). Returns its index.
    std::size_t Attach(const std::shared_ptr<klnetwork::KLSessionInformation>& session,
                       const klhelper::ParticipantIdentifier& participant);

    // Delivers what the sessions sent until nothing is left; returns how
    // many commands were delivered.
    std::size_t Pump();

    // The router's own commands, to one session.
    void Send(std::size_t to, klhelper::BCommand command);
    // Meeting command 4: the participant record of `participant`, with
    // parameter 1 the participant added.
    void AddParticipant(std::size_t to, const klhelper::ParticipantIdentifier& participant,
                        std::uint32_t roles, const std::wstring& name);
    void RemoveParticipant(std::size_t to, const klhelper::ParticipantIdentifier& participant);
    void EndSession(std::size_t to, std::uint32_t reason);

    // A meeting-authentication command of the router, or any payload of
    // CCommand 59 (which need not be a command at all).
    void SendAuthentication(std::size_t to, const klhelper::BCommand& command);
    void SendAuthenticationPayload(std::size_t to, const std::vector<std::uint8_t>& payload);
    // The payloads of the CCommands 59 the sessions sent, in order.
    struct AuthenticationRecord
    {
        std::size_t from;
        std::vector<std::uint8_t> payload;
    };
    const std::vector<AuthenticationRecord>& AuthenticationReceived() const
    {
        return m_authentication;
    }

    // Everything the sessions sent, in order.
    const std::vector<Record>& Received() const { return m_received; }
    // Those of one type (and, for type 11, of one sub-type), optionally of one
    // sender.
    std::vector<klhelper::BCommand> ReceivedOfType(std::uint8_t type, int subType = -1,
                                                   int from = -1) const;
    void ClearReceived() { m_received.clear(); }

private:
    struct Attached
    {
        std::shared_ptr<klnetwork::KLSessionInformation> session;
        klhelper::ParticipantIdentifier participant;
        boost::signals2::scoped_connection connection;
    };

    void Deliver(std::size_t to, const klhelper::BCommand& command);

    std::vector<std::unique_ptr<Attached>> m_attached;
    std::vector<Record> m_received;
    std::vector<AuthenticationRecord> m_authentication;
    std::deque<Record> m_queue;
};

}  // namespace kltest
