/*
 * Plays the router's side of meetings for routing sessions, from the request to join, through an
 * optional password challenge, to the running meeting. Join files a session under its meeting
 * number; in a routed meeting Admit then lets it in, directly or after the host has answered for
 * the meeting key, and Take hands its later commands to the meeting's control. A two-party meeting
 * has no control until TakeOver asks its host for a replay, which Take collects and FinishTakeOver
 * feeds in. The shared State is guarded by one mutex, which is released before a session is sent
 * to, a control is given a command or the password source is called. Left has to be called for a
 * session that ends, since the tables are keyed by its address.
 */
#include "tests/support/transport/RouterMeetingsFixture.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <random>

#include "core/bytes/ValueSerialization.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/sessions/RemoteSession.h"

namespace kltest
{

// The router's meeting control of one meeting: its participants are the
// router's routing sessions.
class RouterMeetingControl : public klasiolib::CMeetingControl
{
public:
    // The mode depends on how the meeting began: active when the router runs it from the first
    // join, achieving when it is taken over from a two-party host and the IDs come from a replay.
    RouterMeetingControl(std::uint32_t meeting, klasiolib::MeetingControlMode mode)
        : CMeetingControl(mode, meeting, std::make_shared<klasiolib::CDirectStreamWriterFactory>(),
                          std::make_shared<klasiolib::CDirectStreamReaderFactory>(),
                          std::make_shared<klasiolib::CParticipantRouterFactory>(),
                          std::make_shared<klasiolib::CPriorizedCommandFactory>(), kMeetingKind)
    {
    }
    std::wstring GetConnectionInfo(const std::shared_ptr<klasiolib::IRemoteSender>& sender) override
    {
        // A null sender gives "router session 0".
        return L"router session " + std::to_wstring(sender ? sender->GetObjectNumber() : 0);
    }

private:
    // A meeting of the meeting network (the kind the participants ask for).
    static constexpr std::uint32_t kMeetingKind = 3;
};

namespace
{
// The authentication exchange. Participants are sent types 2, 3 and 4 and send back type 5; the
// host is sent type 1 and answers with type 2, which is passed on to the participant it is about.
constexpr std::uint8_t kAuthenticationClass = 8;
constexpr std::uint8_t kTypeRequest = 1;
constexpr std::uint8_t kTypeResult = 2;
constexpr std::uint8_t kTypeInfo = 3;
constexpr std::uint8_t kTypeChallenge = 4;
constexpr std::uint8_t kTypeProof = 5;
constexpr std::uint32_t kResultAdmitted = 3;
// Arrives only from the host, and is turned into 3 before the participant hears it.
constexpr std::uint32_t kResultAdmittedWithoutKey = 6;
// The access a participant needs to join (presenting, seeing, speaking).
constexpr std::uint32_t kAccessFlags = 25;
constexpr std::uint8_t kMeetingClass = 6;
constexpr std::uint8_t kTypeAddParticipant = 4;
constexpr std::uint8_t kTypeCommitControl = 7;
constexpr std::uint8_t kTypeRemovePartner = 19;
constexpr std::uint8_t kParamRoles = 100;
constexpr std::uint8_t kParamName = 101;
// The commit values of a take-over in the order they pass: 1 asks the host for its meeting, 3 from
// the host ends the replay, 4 tells the host that the router now runs it.
constexpr std::uint32_t kCommitEnd = 3;
constexpr std::uint32_t kCommitAskForMeeting = 1;
constexpr std::uint32_t kCommitConfirmed = 4;
// Organizer and presenter.
constexpr std::uint32_t kHostRoles = 4 | 1;
// Compared with byte 43 of the connect request; another value there is no meeting request.
constexpr std::uint8_t kKindTwoParty = 2;
constexpr std::uint8_t kKindRouted = 3;
// The salt value the master hands out with every meeting here (field 6 of
// its answer).
constexpr std::uint32_t kMeetingSalt = 0;

using Bytes = std::vector<std::uint8_t>;

// Turns a number into a 20-byte salt. The bytes are hashed in little-endian order whatever the
// machine, so 1 goes in as 01 00 00 00; another order would give a proof that no participant
// matches.
Bytes Sha1OfValue(std::uint32_t value)
{
    std::uint8_t little[4];
    klhelper::WriteLE32(little, value);
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(little, sizeof(little), digest.data());
    return digest;
}

// One round of the proof: PBKDF2 with HMAC-SHA1, 1000 iterations, 32 bytes out. The iteration
// count, the length and the salt form all have to equal the participant's, or a right password is
// refused.
Bytes Stretch(const Bytes& password, std::uint32_t saltValue)
{
    const Bytes salt = Sha1OfValue(saltValue);
    Bytes out(32);
    PKCS5_PBKDF2_HMAC_SHA1(
        reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
        salt.data(), static_cast<int>(salt.size()), 1000, static_cast<int>(out.size()), out.data());
    return out;
}

// The proof a participant owes for the challenge: the password (UTF-16LE)
// stretched with the meeting's salt, the machine's ID and the challenge.
Bytes ExpectedProof(const std::wstring& password, std::uint32_t machineID, std::uint32_t challenge)
{
    // Low byte first, so "A" becomes 41 00. The three rounds then run from the inside out, each
    // taking the 32 bytes of the one before as its password. The challenge comes last, so a proof
    // holds for one challenge only.
    Bytes utf16;
    for (const wchar_t unit : password)
    {
        const auto code = static_cast<std::uint32_t>(unit);
        utf16.push_back(static_cast<std::uint8_t>(code & 0xFF));
        utf16.push_back(static_cast<std::uint8_t>((code >> 8) & 0xFF));
    }
    return Stretch(Stretch(Stretch(utf16, kMeetingSalt), machineID), challenge);
}

// Gives a command only when the parser accounts for the whole payload. An empty payload, a failed
// parse or bytes left over give nothing, and the callers then treat the command as unreadable.
std::optional<klhelper::BCommand> Parse(const klhelper::CCommand& command)
{
    klhelper::BCommand parsed;
    const auto length = static_cast<std::int32_t>(command.GetLength());
    if (length == 0 || parsed.Parse(command.GetData(), length) != length)
    {
        return std::nullopt;
    }
    return parsed;
}

// For the authentication class only; meeting commands to the host go through
// MakeMeetingControlCommand instead. No handler is passed, so a failed send goes unnoticed here.
void Send(klasiolib::RemoteSession& session, const klhelper::BCommand& command)
{
    session.SendCmd(klasiolib::MakeMeetingAuthenticationCommand(command), nullptr, nullptr,
                    klasiolib::CarrierType_Router);
}

// A meeting command as a participant's session would send it: unmarked.
klhelper::CCommand AsParticipantCommand(const klhelper::BCommand& command)
{
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

// Completion handler for calls to a control whose outcome nothing here waits for.
void Ignore(const boost::system::error_code&) {}
}  // namespace

// What the public calls share. All of it is read and written under the mutex; the usual pattern is
// to copy what is needed, release the lock and act on the copies.
struct RouterMeetingsFixture::State
{
    struct Member
    {
        // Weak, so that the table does not keep a finished session alive; users lock it and cope
        // with null.
        std::weak_ptr<klasiolib::RemoteSession> session;
        std::uint32_t meeting = 0;
        // Set for the first session of a meeting. In a routed meeting it is not handed on: once
        // the host has left, later participants find no host and are admitted without a key
        // request.
        bool host = false;
        bool admitted = false;
        // The challenge sent last. A wrong proof replaces it, so an answer to an earlier one no
        // longer fits.
        std::uint32_t challenge = 0;
    };
    struct MeetingRecord
    {
        // False from the first two-party join until the host's replay is complete, then true for
        // good. The control already exists while the replay is still running, so a control alone
        // does not mean that the meeting is routed.
        bool routed = true;
        std::shared_ptr<RouterMeetingControl> control;
        // Two-party: the host's and the joiner's sessions.
        std::weak_ptr<klasiolib::RemoteSession> host;
        std::weak_ptr<klasiolib::RemoteSession> joiner;
        // The host's replay of a meeting being taken over, held until its
        // commit end: the first participant it names is its own.
        bool replaying = false;
        // Filled only while `replaying` is set, in the order of arrival, which FinishTakeOver
        // relies on to tell the host's participant from the joiner's.
        std::vector<klhelper::BCommand> replayed;
    };

    mutable std::mutex mutex;
    PasswordSource passwords;
    // Keyed by address. An entry that outlived its session could be taken for that of a new
    // session at the same address, which is why Left erases it.
    std::map<const klasiolib::RemoteSession*, Member> members;
    // Kept apart from the members because a session can be identified before it has joined a
    // meeting.
    std::map<const klasiolib::RemoteSession*, std::uint32_t> machineIDs;
    std::map<std::uint32_t, MeetingRecord> meetings;
    // Participants waiting for the host's key, by their machine ID.
    std::map<std::uint64_t, std::weak_ptr<klasiolib::RemoteSession>> awaitingKey;
    // Not thread-safe by itself; drawn from only under the mutex.
    std::mt19937 random{std::random_device{}()};
};

RouterMeetingsFixture::RouterMeetingsFixture() : m_State(std::make_shared<State>()) {}

RouterMeetingsFixture::~RouterMeetingsFixture() = default;

// The source is copied at each use, so a change counts for later joins and proofs. A null source,
// no value or an empty text lets participants join without a challenge.
void RouterMeetingsFixture::SetPasswordSource(PasswordSource source)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->passwords = std::move(source);
}

// Has to come before the session is admitted or its proof is checked: both read the ID from this
// table, and a session without an entry counts as machine 0.
void RouterMeetingsFixture::Identified(klasiolib::RemoteSession& session, std::uint32_t machineID)
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    m_State->machineIDs[&session] = machineID;
}

// False means that the request is not for a meeting and nothing was recorded. True means that the
// session is now a member. `pairWith` is set only for the second session of a two-party meeting,
// to the host it is to be paired with, and is otherwise left as it was; it must not be null.
bool RouterMeetingsFixture::Join(klasiolib::RemoteSession& session,
                                 const klhelper::CCommand& request,
                                 std::shared_ptr<klasiolib::RemoteSession>* pairWith)
{
    if (request.GetLength() < 48)
    {
        return false;
    }
    // The meeting number is at offset 4, little-endian, and the kind at offset 43; the length
    // check above covers both. Number 0 is refused.
    const std::uint32_t number = klhelper::ReadLE32(request.GetData() + 4);
    const std::uint8_t kind = request.GetData()[43];
    if (number == 0 || (kind != kKindRouted && kind != kKindTwoParty))
    {
        return false;
    }
    PasswordSource passwords;
    std::uint32_t challenge = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // Creates the record when this is the first session to name the number.
        State::MeetingRecord& meeting = m_State->meetings[number];
        State::Member& member = m_State->members[&session];
        member.session = session.shared_from_this();
        member.meeting = number;
        if (kind == kKindTwoParty)
        {
            meeting.routed = false;
            // Null for the first session and also when an earlier host's session is gone; either
            // way this session becomes the host.
            const auto host = meeting.host.lock();
            if (!host)
            {
                meeting.host = member.session;
                member.host = true;
                return true;
            }
            // Remembered beyond the pairing: a take-over needs it to give the joiner's participant
            // its own session.
            meeting.joiner = member.session;
            *pairWith = host;
            return true;
        }
        // The first routed participant brings the control into being and is the meeting's host;
        // the ones after it share that control.
        if (!meeting.control)
        {
            meeting.control = std::make_shared<RouterMeetingControl>(number, klasiolib::ModeActive);
            member.host = true;
        }
        passwords = m_State->passwords;
        // Drawn here, needed or not, because the generator may only be used under the lock and the
        // password is looked up after it is released.
        challenge = static_cast<std::uint32_t>(m_State->random());
    }
    const std::optional<std::wstring> password = passwords ? passwords(number) : std::nullopt;
    if (password && !password->empty())
    {
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            // Stored before the challenge is sent, since the proof may arrive on another thread as
            // soon as it is out.
            m_State->members[&session].challenge = challenge;
        }
        klhelper::BCommand ask(kTypeChallenge, kAuthenticationClass, nullptr);
        ask.AddParamUInt(100, challenge);
        Send(session, ask);
        return true;
    }
    klhelper::BCommand info(kTypeInfo, kAuthenticationClass, nullptr);
    const std::string data = "meeting " + std::to_string(number);
    info.AddParam(100, data.data(), static_cast<std::uint32_t>(data.size()));
    const std::uint8_t no = 0;
    info.AddParam(101, &no, 1);
    Send(session, info);
    Admit(session);
    return true;
}

// Lets a session in. The host, or a participant whose meeting has no admitted host present, gets
// its result at once. For anyone else the host is asked first, and the result follows through
// ForwardHostsResult when the host answers.
void RouterMeetingsFixture::Admit(klasiolib::RemoteSession& session)
{
    std::shared_ptr<klasiolib::RemoteSession> host;
    std::uint32_t machineID = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        State::Member& member = m_State->members[&session];
        member.admitted = true;
        machineID = m_State->machineIDs[&session];
        if (!member.host)
        {
            for (const auto& [other, record] : m_State->members)
            {
                if (other != &session && record.host && record.admitted &&
                    record.meeting == member.meeting)
                {
                    host = record.session.lock();
                }
            }
        }
        if (host)
        {
            // Entered before the host is asked, so that its answer finds the participant. There is
            // one place per machine ID: a second session of the same machine takes the place of
            // the first.
            m_State->awaitingKey[machineID] = session.shared_from_this();
        }
    }
    if (!host)
    {
        klhelper::BCommand result(kTypeResult, kAuthenticationClass, nullptr);
        result.AddParamUInt(100, kResultAdmitted);
        result.AddParamUInt(111, kAccessFlags);
        Send(session, result);
        return;
    }
    // The host seals its meeting key for the participant's machine.
    klhelper::BCommand request(kTypeRequest, kAuthenticationClass, nullptr);
    request.AddParamUInt(100, kResultAdmitted);
    klhelper::AddParamUInt64(request, 101, machineID);
    request.AddParamUInt(102, machineID);
    request.AddParamUInt(105, 0);
    Send(*host, request);
}

// Second half of Admit. Parameter 101 of the host's result names the machine it is for; it serves
// only to find the waiting session and is removed before the rest is passed on.
void RouterMeetingsFixture::ForwardHostsResult(const klhelper::BCommand& result)
{
    const std::uint64_t participant = result.GetParamUINT64(101).second;
    std::shared_ptr<klasiolib::RemoteSession> session;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->awaitingKey.find(participant);
        if (found == m_State->awaitingKey.end())
        {
            return;
        }
        session = found->second.lock();
        // Each wait is answered once: a repeated result, or one for a machine nobody waits for, is
        // dropped.
        m_State->awaitingKey.erase(found);
    }
    if (!session)
    {
        return;
    }
    klhelper::BCommand forwarded(result);
    forwarded.RemoveParam(101);
    if (forwarded.GetParamUInt(100).second == kResultAdmittedWithoutKey)
    {
        // The host could not seal its key for this machine: the participant
        // is let in all the same and makes a key of its own.
        forwarded.RemoveParam(100);
        forwarded.AddParamUInt(100, kResultAdmitted);
        forwarded.RemoveParam(103);
    }
    forwarded.AddParamUInt(111, kAccessFlags);
    Send(*session, forwarded);
}

// False for a session that has joined nothing and for a two-party meeting, including one whose
// replay is still coming in; true once the take-over has switched the meeting to routed.
bool RouterMeetingsFixture::InRoutedMeeting(const klasiolib::RemoteSession& session) const
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    const auto found = m_State->members.find(&session);
    if (found == m_State->members.end())
    {
        return false;
    }
    const auto meeting = m_State->meetings.find(found->second.meeting);
    return meeting != m_State->meetings.end() && meeting->second.routed;
}

// True means that the command was used up here, even when it was unreadable or ignored. False
// leaves it to the caller: a command type that is not a meeting's, a session that is no member, or
// two-party traffic that still belongs between the two paired sessions.
bool RouterMeetingsFixture::Take(klasiolib::RemoteSession& session,
                                 const klhelper::CCommand& command)
{
    const std::uint16_t type = command.GetCommandType();
    if (type != klhelper::CMD_MEETING_CONTROL && type != klhelper::CMD_DATA_STREAM &&
        type != klhelper::CMD_MEETING_AUTHENTICATION)
    {
        return false;
    }
    std::shared_ptr<RouterMeetingControl> control;
    State::Member member;
    klhelper::CCommand toControl = command;
    bool confirm = false;
    std::shared_ptr<klasiolib::RemoteSession> joiner;
    std::vector<klhelper::BCommand> replayed;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->members.find(&session);
        if (found == m_State->members.end())
        {
            return false;
        }
        // A copy, as the entry may be gone once the lock is released.
        member = found->second;
        State::MeetingRecord& meeting = m_State->meetings[member.meeting];
        control = meeting.control;
        if (!meeting.routed)
        {
            // A two-party meeting is its host's until the router took it
            // over; the replay comes through the host's session.
            if (!control || type == klhelper::CMD_MEETING_AUTHENTICATION)
            {
                return false;
            }
            if (type == klhelper::CMD_MEETING_CONTROL && meeting.replaying && member.host)
            {
                const auto parsed = Parse(command);
                if (!parsed)
                {
                    return true;
                }
                // Everything but a commit is held back. With two participants, a stream and then
                // commit 3, three commands are kept and the fourth ends the replay; a commit with
                // another value is swallowed.
                if (parsed->GetCommandType() != kTypeCommitControl)
                {
                    meeting.replayed.push_back(*parsed);
                    return true;
                }
                if (parsed->GetParamUInt(100).second != kCommitEnd)
                {
                    return true;
                }
                // The whole switch happens under one lock, so the next command of either session
                // already sees a routed meeting. The commands are moved out and applied after the
                // lock is released.
                meeting.replaying = false;
                joiner = meeting.joiner.lock();
                replayed = std::move(meeting.replayed);
                meeting.replayed.clear();
                meeting.routed = true;
                confirm = true;
            }
        }
        else if (type == klhelper::CMD_MEETING_CONTROL && member.host)
        {
            // The host's record: organizer and presenter.
            auto parsed = Parse(command);
            if (parsed && parsed->GetCommandType() == kTypeAddParticipant)
            {
                // Whatever roles the host named are replaced by 5 (4 | 1); other participants'
                // records go to the control as they came.
                parsed->RemoveParam(kParamRoles);
                parsed->AddParamUInt(kParamRoles, kHostRoles);
                toControl = AsParticipantCommand(*parsed);
            }
        }
    }
    const auto self = session.shared_from_this();
    if (type == klhelper::CMD_MEETING_AUTHENTICATION)
    {
        const auto parsed = Parse(command);
        // A proof counts only until the session is admitted, and a result only from the host.
        // Other authentication commands are swallowed without an answer.
        if (parsed && parsed->GetCommandType() == kTypeProof && !member.admitted)
        {
            TakeProof(session, *parsed);
        }
        else if (parsed && parsed->GetCommandType() == kTypeResult && member.host)
        {
            ForwardHostsResult(*parsed);
        }
        return true;
    }
    if (!control)
    {
        return true;
    }
    if (type == klhelper::CMD_DATA_STREAM)
    {
        control->CmdDataStream(command, self, false, Ignore, Ignore);
        return true;
    }
    if (confirm)
    {
        FinishTakeOver(*control, session, joiner, replayed);
        return true;
    }
    control->CmdMeetingControl(toControl, self, nullptr, false, Ignore, Ignore);
    return true;
}

// Checks the proof against the latest challenge. A right one leads to Admit, a wrong one to a new
// challenge, with the session still a member but not admitted.
void RouterMeetingsFixture::TakeProof(klasiolib::RemoteSession& session,
                                      const klhelper::BCommand& proof)
{
    PasswordSource passwords;
    std::uint32_t meeting = 0;
    std::uint32_t challenge = 0;
    std::uint32_t machineID = 0;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const State::Member& member = m_State->members[&session];
        meeting = member.meeting;
        challenge = member.challenge;
        machineID = m_State->machineIDs[&session];
        passwords = m_State->passwords;
    }
    const std::optional<std::wstring> password = passwords ? passwords(meeting) : std::nullopt;
    const klhelper::ByteArrayTuple given = proof.GetParam(100);
    const Bytes expected = ExpectedProof(password.value_or(std::wstring()), machineID, challenge);
    // The length is compared first, so that std::equal does not read past the end of a shorter
    // proof.
    const bool right = given.Length() == expected.size() &&
                       std::equal(expected.begin(), expected.end(), given.Data());
    if (!right)
    {
        // Another challenge: the participant asks its user again.
        std::uint32_t next = 0;
        {
            std::lock_guard<std::mutex> lock(m_State->mutex);
            next = static_cast<std::uint32_t>(m_State->random());
            m_State->members[&session].challenge = next;
        }
        klhelper::BCommand ask(kTypeChallenge, kAuthenticationClass, nullptr);
        ask.AddParamUInt(100, next);
        Send(session, ask);
        return;
    }
    Admit(session);
}

// Forgets the session and tells the control. The record of a meeting goes with its last member, so
// the same number then starts afresh with a new host; with two members, the first to leave keeps
// the record and the second removes it.
void RouterMeetingsFixture::Left(klasiolib::RemoteSession& session)
{
    std::shared_ptr<RouterMeetingControl> control;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        m_State->machineIDs.erase(&session);
        const auto found = m_State->members.find(&session);
        if (found == m_State->members.end())
        {
            return;
        }
        const std::uint32_t number = found->second.meeting;
        m_State->members.erase(found);
        const auto meeting = m_State->meetings.find(number);
        if (meeting == m_State->meetings.end())
        {
            return;
        }
        // Held here so that the control outlives the record and still hears of the last
        // participant's leaving.
        control = meeting->second.control;
        const bool anyLeft =
            std::any_of(m_State->members.begin(), m_State->members.end(),
                        [number](const auto& entry) { return entry.second.meeting == number; });
        if (!anyLeft)
        {
            m_State->meetings.erase(meeting);
        }
    }
    // Empty for a two-party meeting that was not taken over: no control knows the participant.
    if (control)
    {
        // As the participant's session would say it, had it said goodbye.
        klhelper::BCommand gone(kTypeRemovePartner, kMeetingClass, nullptr);
        control->CmdMeetingControl(AsParticipantCommand(gone), session.shared_from_this(), nullptr,
                                   false, Ignore, Ignore);
    }
}

// Starts the take-over and returns before it is done; Take finishes it when the host's commit end
// arrives. False when the number is unknown, the meeting is already routed or its host's session
// is gone.
bool RouterMeetingsFixture::TakeOver(std::uint32_t meeting)
{
    std::shared_ptr<klasiolib::RemoteSession> host;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->meetings.find(meeting);
        if (found == m_State->meetings.end() || found->second.routed ||
            !(host = found->second.host.lock()))
        {
            return false;
        }
        // Achieving: the replay's IDs were given out by the host.
        found->second.control =
            std::make_shared<RouterMeetingControl>(meeting, klasiolib::ModeAchieving);
        // Set before the host is asked, or the first commands of its replay would not be
        // recognised and held.
        found->second.replaying = true;
        found->second.replayed.clear();
    }
    klhelper::BCommand ask(kTypeCommitControl, kMeetingClass, nullptr);
    ask.AddParamUInt(100, kCommitAskForMeeting);
    host->SendCmd(klasiolib::MakeMeetingControlCommand(ask), nullptr, nullptr,
                  klasiolib::CarrierType_Router);
    return true;
}

// Applies the replay in two passes, because participants and the rest need different modes. For
// host, joiner, stream, subscription, the first pass adds the two participants and the second
// hands over the stream and the subscription in their old order.
void RouterMeetingsFixture::FinishTakeOver(RouterMeetingControl& control,
                                           klasiolib::RemoteSession& host,
                                           const std::shared_ptr<klasiolib::RemoteSession>& joiner,
                                           const std::vector<klhelper::BCommand>& replayed)
{
    // First the participants, each with its own session: the replay named
    // the host's first, the other one is the joiner's, whose commands come
    // through its own session from now on. A participant joins only while
    // the control runs the meeting.
    control.SetMode(klasiolib::ModeActive);
    const std::shared_ptr<klasiolib::IRemoteSender> self = host.shared_from_this();
    bool first = true;
    for (const klhelper::BCommand& record : replayed)
    {
        if (record.GetCommandType() != kTypeAddParticipant)
        {
            continue;
        }
        // The first participant goes with the host's session, any later one with the joiner's.
        // When the joiner has left meanwhile, its record is skipped.
        const std::shared_ptr<klasiolib::IRemoteSender> sender = first ? self : joiner;
        first = false;
        if (sender)
        {
            control.CmdMeetingControl(AsParticipantCommand(record), sender, nullptr, true, Ignore,
                                      Ignore);
        }
    }
    // Then the streams and subscriptions under the IDs the host gave them,
    // as a control that follows takes them.
    control.SetMode(klasiolib::ModeAchieving);
    for (const klhelper::BCommand& command : replayed)
    {
        if (command.GetCommandType() != kTypeAddParticipant)
        {
            control.CmdMeetingControl(AsParticipantCommand(command), self, nullptr, true, Ignore,
                                      Ignore);
        }
    }
    control.SetMode(klasiolib::ModeActive);
    // Sent last, when the control is active again and holds the replayed meeting, so the host is
    // not told earlier that the router has taken over.
    klhelper::BCommand confirmed(kTypeCommitControl, kMeetingClass, nullptr);
    confirmed.AddParamUInt(100, kCommitConfirmed);
    host.SendCmd(klasiolib::MakeMeetingControlCommand(confirmed), nullptr, nullptr,
                 klasiolib::CarrierType_Router);
}

// A snapshot in order of meeting number. A meeting without a control is listed too, with no
// participants or streams.
std::vector<RouterMeetingsFixture::Meeting> RouterMeetingsFixture::GetMeetings() const
{
    std::vector<std::pair<std::uint32_t, State::MeetingRecord>> records;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        // The copies share the controls, which keeps them alive while their tables are read
        // without the fixture's lock.
        records.assign(m_State->meetings.begin(), m_State->meetings.end());
    }
    std::vector<Meeting> meetings;
    for (const auto& [number, record] : records)
    {
        Meeting meeting;
        meeting.number = number;
        meeting.routed = record.routed;
        if (record.control)
        {
            record.control->ReadTables(
                [&meeting](
                    const std::vector<std::shared_ptr<klasiolib::CParticipantRouter>>& routers,
                    const std::vector<klasiolib::CMeetingControl::RegisteredStream>& streams)
                {
                    for (const auto& router : routers)
                    {
                        meeting.participants.push_back(
                            {router->GetName(), router->GetRoles(),
                             router->GetParticipantIdentifier().ToInt64()});
                    }
                    for (const auto& stream : streams)
                    {
                        // Each stream is the pair of parameter 3 and the participant identifier
                        // from parameter 1 of its registration.
                        meeting.streams.emplace_back(stream.registration.GetParamUInt(3).second,
                                                     klhelper::DeserializeParticipantIdentifier(
                                                         stream.registration.GetParam(1))
                                                         .ToInt64());
                    }
                });
        }
        meetings.push_back(std::move(meeting));
    }
    return meetings;
}

// One line for each meeting, followed by its participants. Meeting 42 with one host called Ann
// gives "meeting 42 participants=1" and "participant 42 Ann 5".
std::vector<std::string> RouterMeetingsFixture::DescribeMeetings() const
{
    std::vector<std::string> lines;
    for (const Meeting& meeting : GetMeetings())
    {
        const std::string number = std::to_string(meeting.number);
        lines.push_back("meeting " + number +
                        " participants=" + std::to_string(meeting.participants.size()) +
                        (meeting.routed ? "" : " two-party"));
        for (const Participant& participant : meeting.participants)
        {
            lines.push_back("participant " + number + " " + PrintedName(participant.name) + " " +
                            std::to_string(participant.roles));
        }
    }
    return lines;
}

// Makes a name a single word: "Jo Ann" becomes "Jo?Ann", and an empty name "-", so the number of
// words in a line stays the same.
std::string RouterMeetingsFixture::PrintedName(const std::wstring& name)
{
    std::string printed;
    for (const wchar_t unit : name)
    {
        // Names are ASCII in the tests; anything else as '?', and no
        // space, so that the roles stay the last word.
        printed += unit > 32 && unit < 127 ? static_cast<char>(unit) : '?';
    }
    return printed.empty() ? "-" : printed;
}

// Expects the name as PrintedName writes it. Different names can print alike, in which case the
// first one listed is returned; 0 means none was found.
std::int64_t RouterMeetingsFixture::FindParticipant(std::uint32_t meeting,
                                                    const std::string& printedName) const
{
    for (const Meeting& described : GetMeetings())
    {
        for (const Participant& participant : described.participants)
        {
            if (described.number == meeting && PrintedName(participant.name) == printedName)
            {
                return participant.identifier;
            }
        }
    }
    return 0;
}

// Puts a command into the control as if the participant `through` had sent it on its own session.
// False when the meeting, its control, the participant or its session is not there; true says only
// that the control was given the command.
bool RouterMeetingsFixture::SendThrough(std::uint32_t meeting, std::int64_t through,
                                        const klhelper::BCommand& command)
{
    std::shared_ptr<RouterMeetingControl> control;
    {
        std::lock_guard<std::mutex> lock(m_State->mutex);
        const auto found = m_State->meetings.find(meeting);
        if (found == m_State->meetings.end())
        {
            return false;
        }
        control = found->second.control;
    }
    const auto router =
        control ? control->FindParticipant(klhelper::ParticipantIdentifier(through)) : nullptr;
    const auto session = router ? router->GetRemoteSession() : nullptr;
    if (!session)
    {
        return false;
    }
    const klhelper::ByteArrayTuple bytes = command.Serialize();
    control->CmdMeetingControl(
        klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length()), session,
        nullptr, false, {}, {});
    return true;
}

}  // namespace kltest
