#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "network/meeting/participants/ParticipantNameRegistry.h"
#include "network/sessions/registry/KLSessionInformationMember.h"
#include "participants/CParticipantManagerBase.h"

namespace klnetwork
{

// The participant manager that a network session keeps for its whole life,
// whichever interface processes come and go. It holds the session's
// participants, streams, rights, meeting settings, interaction defaults,
// access-control profile and pending participants and keeps three audiences
// consistent: the meeting's other participants (meeting commands through the
// session's meeting-command sender), the local processes that were
// synchronised (the subscribers, process types 2 and 4, over the IPC link)
// and the router (two meeting-authentication notifications).
//
// One participant of a meeting administers it (the admin PM): it validates
// every requested change, stamps it as confirmed (state 3) and distributes it
// to all participants; it gives joining participants unique display names,
// default names and default rights and sends each one the complete state.
// Every other manager forwards local requests to the admin PM and applies
// what the admin PM distributes. A two-party session whose partner takes no
// meeting commands builds its list locally (InitLocalParticipants) and is
// its own admin PM.
//
// A confirmed change from the meeting is applied only when it comes from the
// known admin PM (parameter 1, which the meeting's router sets to the
// participant whose session a command came through), and a nomination only
// when it names its own sender: no participant can stamp a change or
// nominate another one in the admin PM's place. Anything else is logged and
// dropped. The admin PM's first changes to a joiner arrive before its
// nomination: confirmed changes that arrive while no admin PM is known wait
// for the nomination and are judged then. A command from the meeting that
// claims this side's own participant as its sender is refused (logged once).
//
// Destinations: kToMeeting sends a command to the participant in its
// parameter 2 (never to the own one); any other value is a mask of local
// process types.
//
// Threads: the I/O worker (IPC handler, meeting-command receiver, session-
// command receiver, meeting-authentication receiver). The base's recursive mutex guards the state
// and is held while commands are sent; the name registry's mutex is taken only inside it or with it
// released. Owned by the session record through a shared pointer.
class CPersistentParticipantManager : public klclientbase::CParticipantManagerBase,
                                      public KLSessionInformationMember
{
public:
    static constexpr std::uint32_t kToMeeting = 0xFFFFFFFF;
    static constexpr std::uint32_t kProcessInterface = 2;
    static constexpr std::uint32_t kProcessDesktop = 4;
    // Join modes.
    static constexpr std::int32_t kJoinLocal = 0;
    static constexpr std::int32_t kJoinMeeting = 1;
    static constexpr std::int32_t kJoinUndecided = 2;
    // The identifier whose halves are both -1 addresses every participant.
    static const klhelper::ParticipantIdentifier kAllParticipants;

    // Both halves non-zero.
    static bool IsValidIdentifier(const klhelper::ParticipantIdentifier& identifier)
    {
        return identifier.GetHigh() != 0 && identifier.GetLow() != 0;
    }

    explicit CPersistentParticipantManager(KLSessionInformation& session);
    ~CPersistentParticipantManager() override;

    // --- Local processes.

    // A local process asked for the state (IPC command 17): served at once
    // when ready, else once the state is complete.
    void StartSynchronisations(std::uint32_t destinations);
    void Synchronize(std::uint32_t destinations);
    // Synchronises the local processes that asked while the state was not
    // complete, once.
    void ServeWaitingSynchronisations();
    void SendPMSynchronizationComplete(std::uint32_t destinations, std::uint32_t sessionId);
    void RemoveSubscriberProcess(std::uint32_t processType);
    void ForwardToSubscribers(const klhelper::BCommand& command);
    std::uint32_t GetSubscribers() const;

    // --- The meeting.

    // A meeting command that reached the receiver's default handler (all
    // but type 7).
    void HandleMeetingCommand(const klhelper::BCommand& command);
    // A participant added by the meeting, the own one, or one built locally
    // (meeting command 4).
    std::uint32_t AddParticipant(const klhelper::BCommand& command);
    void SetJoinMode(std::uint8_t mode);
    std::int32_t GetJoinMode() const;
    // The two participants of a session without meeting routing: this side
    // (its own admin PM) and the partner. Runs once, while undecided.
    void InitLocalParticipants(std::uint32_t sessionId, const klhelper::CParticipant& partner);
    // Class-8 command 13 of the router: a participant waits for admission
    // (action 1) or another change of the pending participants. Applied
    // through the pending-participants list, so that the admin PM
    // distributes it; its decision goes back to the router as command 13.
    // A command with a parameter of the wrong width, without a participant,
    // or on a session without meeting routing is logged and dropped.
    void OnPendingParticipantFromRouter(const klhelper::BCommand& command);

    bool IsAdminPM() const;
    klhelper::ParticipantIdentifier GetAdminPM() const;
    bool IsReady() const;
    int NominateSelfAsAdmin();
    int NominateAdmin(const klhelper::ParticipantIdentifier& admin);

    // The own participant: the one set on the manager, else the session
    // record's (set when the session starts).
    klhelper::ParticipantIdentifier OwnIdentifier() const;
    // The own participant's role bits; 0 while it is unknown.
    std::uint32_t GetRoleBits() const;

    // --- Roles and defaults.

    bool ChangeParticipantRole(const klhelper::ParticipantIdentifier& participant,
                               std::uint32_t roles);
    void SetDefaultNameFormat(const std::wstring& format);
    // Before the state is complete only the mode flags change (111 on, 127
    // off); afterwards the change is distributed like any other.
    void SetAllCapabilitiesMode(bool on) override;
    bool AddRightsOfParticipantDefault(const klhelper::ParticipantIdentifier& participant,
                                       std::uint32_t roles) override;

    // --- The base's operations.

    std::uint32_t RemoveParticipant(const klhelper::ParticipantIdentifier& participant) override;
    std::uint32_t AddOrUpdateParticipant(const klhelper::BCommand& command) override;
    std::uint32_t HandleManagerStateCommand(const klhelper::BCommand& command) override;
    std::uint32_t HandleAdminCommand(const klhelper::BCommand& command) override;
    bool ValidateAndDistributeCommand(klhelper::BCommand& command) override;
    klclientbase::RCAccessControl GetRCAccessControl() const override;
    std::uint32_t GetAccessValue(std::uint32_t subject) const override;
    void ApplyAccessControlCommand(const klhelper::BCommand& command) override;
    void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ForwardCommand(const klhelper::BCommand& command, std::uint32_t value) override;

    // The member's start hook: connects to the IPC handler's meeting
    // filter, so that type-11 commands of local processes are applied here.
    void OnSessionCreated() override;

protected:
    void OnMeetingSettingChanged(std::uint32_t type, bool value) override;
    void OnParticipantRoleChanged(const klhelper::ParticipantIdentifier& participant,
                                  std::uint32_t oldRoles, std::uint32_t newRoles) override;

private:
    void SendToDestinations(klhelper::BCommand command, std::uint32_t destinations);
    void SendSynchronisationState(const klhelper::ParticipantIdentifier& target,
                                  std::uint32_t destinations);
    void SendStateItem(klhelper::BCommand command, const klhelper::ParticipantIdentifier& target,
                       std::uint32_t state, std::uint32_t destinations);
    void SendStream(const klhelper::DataStream& stream,
                    const klclientbase::CParticipantManagerBase::ParticipantSet& subscribers,
                    std::uint32_t destinations, std::uint32_t sessionId);
    void SendAccessControlProfile(std::uint32_t destinations);
    void ResolveAdminConflict();
    bool OnGuiCommand(klhelper::BCommand& command);
    void OnPendingParticipantChanged(const klhelper::ParticipantIdentifier& participant,
                                     std::uint32_t action);
    // The safe form of a received participant-manager command: confirmed
    // changes only from the admin PM, nominations only of the sender.
    bool IsAcceptableFromMeeting(const klhelper::BCommand& command) const;
    // Applies a participant-manager command of the meeting when it is
    // acceptable, else logs it.
    void ApplyFromMeeting(const klhelper::BCommand& command);
    // A meeting command that is not one of the router's own and names this
    // side's participant as its sender.
    bool ClaimsOwnIdentifier(const klhelper::BCommand& command);
    // Keeps a confirmed change while no admin PM is known (true), so that
    // ApplyHeldBeforeAdmin judges it once one is.
    bool HoldUntilAdminKnown(const klhelper::BCommand& command);
    void ApplyHeldBeforeAdmin();
    bool PartnerCanMeetingCommands() const;
    std::uint32_t SessionId() const;
    ParticipantNameRegistry::NameMap CollectNames() const;
    void SendToMeetingAuthentication(const klhelper::BCommand& command);
    // The admin PM's steps of adding a participant: the default name for
    // one without a name, and the joins kept while no admin PM was known.
    void GiveDefaultNameIfBlank(klhelper::CParticipant& participant);
    void AddJoinsBeforeAdmin();

    // Role defaults (the admin PM's).
    void ApplyDefaultMeetingSettings();
    void ApplyRoleDefaultRights(const klhelper::ParticipantIdentifier& participant,
                                std::uint32_t roles);
    void ApplyRoleTables(const klhelper::ParticipantIdentifier& participant, int row);
    void GrantOrganizerRights(const klhelper::ParticipantIdentifier& participant);
    void GrantPresenterRights(const klhelper::ParticipantIdentifier& participant);
    void RevokePresenterRights(const klhelper::ParticipantIdentifier& participant,
                               std::uint32_t newRoles);

    std::uint32_t m_subscribers = 0;
    klhelper::ParticipantIdentifier m_adminPM;
    bool m_ready = false;
    std::uint32_t m_toUpdateDestinations = 0;
    // Joins of others that arrived before any admin PM was known; the one
    // that becomes admin PM by its own join admits them then.
    std::vector<klhelper::BCommand> m_joinsBeforeAdmin;
    // Confirmed changes that arrived while no admin PM was known. A joiner's
    // whole state is a few commands per participant and stream; beyond the
    // bound, nobody who will be nominated is sending.
    static constexpr std::size_t kMaxHeldBeforeAdmin = 10000;
    std::vector<klhelper::BCommand> m_heldBeforeAdmin;
    bool m_heldBeforeAdminFull = false;
    bool m_ownIdentifierClaimed = false;
    std::int32_t m_joinMode = kJoinUndecided;
    ParticipantNameRegistry m_names;
    boost::signals2::scoped_connection m_pendingConnection;
    boost::signals2::scoped_connection m_guiConnection;
};

}  // namespace klnetwork
