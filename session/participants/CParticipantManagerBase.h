#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "session/participants/CParticipant.h"
#include "session/participants/ParticipantGroup.h"
#include "session/participants/PendingParticipantsList.h"
#include "settings/records/MeetingAccessControl.h"
#include "settings/records/RCAccessControl.h"

namespace klclientbase
{

// The common base of the interface's participant manager and the network
// side's: every change travels as a participant-manager command (type 11 of
// class 6, sub-type in parameter 100, distribution state in 101, error in
// 4), and a local change builds that command and runs the same handler as a
// received one, so both sides apply identical changes. The derived
// manager's ValidateAndDistributeCommand decides whether a change is applied
// here and where it goes on.
//
// Results of the mutating operations and handlers: kRefused (unknown item,
// duplicate, unknown sub-type), kDone (also when the derived manager chose
// not to apply the change here), kNotSynchronized.
//
// Any thread (the IPC receiving side, session threads and the main thread
// on the interface; the I/O worker on the network side). One recursive
// mutex guards the containers; every hook runs after it was released, so a
// derived manager may publish events or send commands from a hook. Owned
// through a shared pointer.
class CParticipantManagerBase
{
public:
    static constexpr std::uint8_t kCommandType = 11;
    static constexpr std::uint8_t kCommandClass = 6;
    static constexpr std::uint8_t kParamSubType = 100;
    static constexpr std::uint8_t kParamDistribution = 101;
    static constexpr std::uint8_t kParamError = 4;
    // Distribution states: made here, sent to the administrating manager,
    // confirmed by it.
    static constexpr std::uint32_t kMadeHere = 1;
    static constexpr std::uint32_t kSentToAdministrator = 2;
    static constexpr std::uint32_t kConfirmed = 3;

    static constexpr std::uint32_t kRefused = 1;
    static constexpr std::uint32_t kDone = 2;
    static constexpr std::uint32_t kNotSynchronized = 3;

    // Synchronisation states.
    static constexpr std::uint32_t kSyncNotStarted = 0;
    static constexpr std::uint32_t kSyncRunning = 1;
    static constexpr std::uint32_t kSyncComplete = 2;

    static constexpr std::uint8_t kSubTypeParticipant = 252;
    // Names are cut to this many characters.
    static constexpr std::size_t kMaximumNameLength = 50;
    static constexpr std::size_t kStreamTypeCount = 27;

    explicit CParticipantManagerBase(std::uint32_t synchronizationState);
    virtual ~CParticipantManagerBase();
    CParticipantManagerBase(const CParticipantManagerBase&) = delete;
    CParticipantManagerBase& operator=(const CParticipantManagerBase&) = delete;

    // A local change's command of `subType`: state 1, error 0.
    static klhelper::BCommand BuildManagerCommand(std::uint8_t subType);

    void AcceptPendingParticipant(const klhelper::ParticipantIdentifier& identifier);
    void DenyPendingParticipant(const klhelper::ParticipantIdentifier& identifier);
    void RemoveAutoAcceptId(std::uint32_t value, bool account);
    boost::signals2::connection ConnectPendingParticipantAdded(
        const PendingParticipantsList::AddedSlot& slot);
    boost::signals2::connection ConnectPendingParticipantRemoved(
        const PendingParticipantsList::RemovedSlot& slot);
    PendingParticipantsList& GetPendingParticipants() { return m_pendingParticipants; }

    // --- Participants and roles.

    // Ascending.
    std::vector<klhelper::ParticipantIdentifier> GetParticipantIdentifiers() const;
    std::uint32_t GetParticipantCount() const;
    bool HasParticipant(const klhelper::ParticipantIdentifier& identifier) const;
    // A copy; a record of the invalid identifier for an unknown one.
    klhelper::CParticipant GetParticipant(const klhelper::ParticipantIdentifier& identifier) const;
    klhelper::CParticipant GetMyParticipant() const;
    klhelper::ParticipantIdentifier GetMyParticipantIdentifier() const { return m_myParticipant; }
    void SetMyParticipantIdentifier(const klhelper::ParticipantIdentifier& identifier);

    // Applies a participant command (sub-type 252): adds an unknown
    // participant, updates a known one.
    virtual std::uint32_t AddOrUpdateParticipant(const klhelper::BCommand& command);
    // Sends `record` as the participant command of `identifier` (and so
    // adds an unknown identifier).
    std::uint32_t SendParticipantUpdate(const klhelper::ParticipantIdentifier& identifier,
                                        const klhelper::CParticipant& record);
    std::uint32_t SetParticipantRole(const klhelper::ParticipantIdentifier& identifier,
                                     std::uint32_t roles);
    bool SetParticipantName(const klhelper::ParticipantIdentifier& identifier,
                            const std::wstring& name);
    bool SetMyAccountID(std::uint32_t accountID);
    bool SetMyPictureURL(const std::string& url);
    void SetParticipantParam104(const klhelper::ParticipantIdentifier& identifier,
                                std::uint32_t value);
    virtual std::uint32_t RemoveParticipant(const klhelper::ParticipantIdentifier& identifier);

    ParticipantGroup GetParticipantsWithRole(std::uint32_t roles) const;
    bool IsParticipantPresenter(const klhelper::ParticipantIdentifier& identifier) const;
    bool IsParticipantOrganizer(const klhelper::ParticipantIdentifier& identifier) const;
    bool IsOrganizer(const klhelper::ParticipantIdentifier& identifier) const
    {
        return IsParticipantOrganizer(identifier);
    }
    bool AmIPresenter() const { return IsParticipantPresenter(m_myParticipant); }
    bool AmIOrganizer() const { return IsParticipantOrganizer(m_myParticipant); }
    // The lowest identifier holding the presenter role; invalid when none.
    klhelper::ParticipantIdentifier GetPresenter() const;
    // Whether `actor` may hand the presenter role to `target`.
    bool CanControl(const klhelper::ParticipantIdentifier& actor,
                    const klhelper::ParticipantIdentifier& target) const;

    // --- Streams.

    // The right subject a stream type falls under; 0 for none.
    static std::uint32_t GetStreamSubject(std::uint32_t streamType);
    // Feature words indexed by stream type: this client's own, and what the
    // network side gives the records it creates.
    static std::vector<std::uint64_t> BuildSupportedStreamFeatures();
    static std::vector<std::uint64_t> BuildPartnerStreamFeatures();

    // --- Access-control record and synchronisation.

    // Replaces the record unless `level` is below the stored one.
    virtual void SetRCAccessControl(const RCAccessControl& record, std::int32_t level);
    std::uint32_t GetSynchronizationState() const;

    // Applies one received participant-manager command.
    std::uint32_t UpdateManagerByCommand(const klhelper::BCommand& command);

    // True when the command is applied here; may forward or stamp it.
    virtual bool ValidateAndDistributeCommand(klhelper::BCommand& command) = 0;

protected:
    // Hooks, called with the mutex released.
    virtual void OnParticipantChanged(const klhelper::ParticipantIdentifier& identifier,
                                      const klhelper::CParticipant& record);
    virtual void OnParticipantAdded(const klhelper::ParticipantIdentifier& identifier);
    virtual void OnParticipantRoleChanged(const klhelper::ParticipantIdentifier& identifier,
                                          std::uint32_t oldRoles, std::uint32_t newRoles);

    void SetSynchronizationState(std::uint32_t state);
    RCAccessControl GetStoredRCAccessControl() const;

    mutable std::recursive_mutex m_mutex;

private:
    std::shared_ptr<klhelper::CParticipant> FindParticipant(
        const klhelper::ParticipantIdentifier& identifier) const;

    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<klhelper::CParticipant>>
        m_participants;
    std::map<klhelper::ParticipantIdentifier, MeetingAccessControl> m_meetingAccessControls;
    // Plain values, as the own identifier is set once at session start.
    klhelper::ParticipantIdentifier m_myParticipant;
    std::uint32_t m_synchronizationState;
    RCAccessControl m_accessControl;
    std::int32_t m_accessControlLevel = 0;
    PendingParticipantsList m_pendingParticipants;
};

}  // namespace klclientbase
