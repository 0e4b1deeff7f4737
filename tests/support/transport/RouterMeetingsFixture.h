#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/CCommand.h"

namespace klasiolib
{
class RemoteSession;
}

namespace klhelper
{
class BCommand;
}

namespace kltest
{

class RouterMeetingControl;

// The meetings a RouterFixture hosts. A routing session whose
// CMD_REQUESTCONNECT names a meeting (its number at offset 4) and asks for a
// router-mediated meeting (kind 3 at offset 43) joins the meeting of that
// number: the router admits it (class-8 type 2, after the password challenge
// of type 4 when the meeting has a password), tells it the meeting's
// information (type 3), and from then on every meeting command and
// data-stream packet of the session goes to the meeting's own meeting
// control, which routes them among the participants' sessions. The first
// session of a meeting is its host: its participant record is made
// organizer and presenter. A session that ends leaves its meeting; a meeting
// without participants is forgotten.
//
// A two-party meeting (kind 2) stays on its host's pseudo router: the router
// only pairs the host's session with the one joiner's (PairedWith). Asked to
// (TakeOver), it asks the host's session for the meeting
// (MeetingCommitControl state 1), holds the replay until its commit end,
// then gives it to a meeting control of its own (the participants with their
// own sessions, then the streams and subscriptions under the host's IDs) and
// confirms it with state 4.
//
// Threads: the routing sessions' strands; one mutex guards the tables, and
// nothing is sent or handed to a meeting control while it is held.
class RouterMeetingsFixture
{
public:
    // The meeting password the router challenges for; none when empty.
    using PasswordSource = std::function<std::optional<std::wstring>(std::uint32_t meeting)>;

    RouterMeetingsFixture();
    ~RouterMeetingsFixture();
    RouterMeetingsFixture(const RouterMeetingsFixture&) = delete;
    RouterMeetingsFixture& operator=(const RouterMeetingsFixture&) = delete;

    void SetPasswordSource(PasswordSource source);

    // What the routing session's own handler asks. Join: true when the
    // request was a meeting's and is taken here; a two-party join that finds
    // its host gives that host's session in `pairWith`.
    bool Join(klasiolib::RemoteSession& session, const klhelper::CCommand& request,
              std::shared_ptr<klasiolib::RemoteSession>* pairWith);
    // The machine's numeric ID from its CMD_IDENTIFY (the proof is bound to it).
    void Identified(klasiolib::RemoteSession& session, std::uint32_t machineID);
    // True when the command was the meeting's (meeting control, data-stream
    // packet, meeting authentication of a session in a meeting).
    bool Take(klasiolib::RemoteSession& session, const klhelper::CCommand& command);
    void Left(klasiolib::RemoteSession& session);
    // Whether the session is in a meeting the router runs itself, so that
    // no partner machine answers what the session's upkeep asks.
    bool InRoutedMeeting(const klasiolib::RemoteSession& session) const;

    // Asks the host of the two-party meeting for it; false when there is
    // no such meeting.
    bool TakeOver(std::uint32_t meeting);

    struct Participant
    {
        std::wstring name;
        std::uint32_t roles = 0;
        std::int64_t identifier = 0;
    };
    struct Meeting
    {
        std::uint32_t number = 0;
        // Through the router (true) or its host's pseudo router.
        bool routed = true;
        std::vector<Participant> participants;
        // Registered stream IDs, in order, each with its source.
        std::vector<std::pair<std::uint32_t, std::int64_t>> streams;
    };
    // The meetings in number order, each with its participants in
    // identifier order.
    std::vector<Meeting> GetMeetings() const;
    // The lines of the servers' `meeting` answer (without `meeting end`).
    std::vector<std::string> DescribeMeetings() const;
    // A participant's name as those lines print it: ASCII without spaces,
    // '?' for anything else, '-' when empty.
    static std::string PrintedName(const std::wstring& name);
    // The identifier of the meeting's participant of that printed name;
    // 0 when there is none.
    std::int64_t FindParticipant(std::uint32_t meeting, const std::string& printedName) const;
    // Hands a meeting command to the meeting's control as if the session of
    // the participant `through` had sent it: how a scenario makes one
    // participant misbehave. False without such a meeting or participant.
    bool SendThrough(std::uint32_t meeting, std::int64_t through,
                     const klhelper::BCommand& command);

    struct State;

private:
    void TakeProof(klasiolib::RemoteSession& session, const klhelper::BCommand& proof);
    // Lets the participant in: the meeting's host is asked for the meeting
    // key sealed for it (the host itself gets in without one).
    void Admit(klasiolib::RemoteSession& session);
    // The host's answer for a participant: handed on to that participant.
    void ForwardHostsResult(const klhelper::BCommand& result);
    void FinishTakeOver(RouterMeetingControl& control, klasiolib::RemoteSession& host,
                        const std::shared_ptr<klasiolib::RemoteSession>& joiner,
                        const std::vector<klhelper::BCommand>& replayed);

    std::shared_ptr<State> m_State;
};

}  // namespace kltest
