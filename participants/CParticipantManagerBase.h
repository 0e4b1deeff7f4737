#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/net/DataStream.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "core/wire/BCommand.h"
#include "participants/CParticipant.h"
#include "participants/ParticipantGroup.h"
#include "participants/PendingParticipantsList.h"
#include "settings/records/CInteractionDefaults.h"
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
// duplicate, unknown sub-type, a received command that cannot be read),
// kDone (also when the derived manager chose not to apply the change here),
// kNotSynchronized.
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

    // Sub-types (parameter 100) of the participant-manager commands.
    enum ManagerSubType : std::uint8_t
    {
        kSubTypePendingParticipant = 236,
        kSubTypeModeFlags = 237,
        kSubTypeDefaultName = 238,
        kSubTypeInteractionDefaults = 239,
        kSubTypeManagerState = 241,
        kSubTypeAdmin = 243,
        kSubTypeMeetingAccessControl = 244,
        kSubTypeMeetingSetting = 245,
        kSubTypeGeneralRight = 247,
        kSubTypeStreamAccessRule = 249,
        kSubTypeAccessRule = 250,
        kSubTypeParticipant = 252,
        kSubTypeSetRights = 254,
    };
    // Names are cut to this many characters.
    static constexpr std::size_t kMaximumNameLength = 50;
    static constexpr std::size_t kStreamTypeCount = 27;

    explicit CParticipantManagerBase(std::uint32_t synchronizationState);
    virtual ~CParticipantManagerBase();
    CParticipantManagerBase(const CParticipantManagerBase&) = delete;
    CParticipantManagerBase& operator=(const CParticipantManagerBase&) = delete;

    // A local change's command of `subType`: state 1, error 0.
    static klhelper::BCommand BuildManagerCommand(std::uint8_t subType);
    // The change commands (state 1) that the setters below apply, for a
    // manager that sends its state to others.
    static klhelper::BCommand BuildParticipantRecord(
        const klhelper::ParticipantIdentifier& identifier, const klhelper::CParticipant& record);
    static klhelper::BCommand BuildRightsCommand(const klhelper::ParticipantIdentifier& identifier,
                                                 std::uint32_t subject, std::uint32_t bits);
    static klhelper::BCommand BuildAccessRuleCommand(
        const klhelper::ParticipantIdentifier& owner, std::uint32_t subject, std::uint32_t type,
        const std::set<klhelper::ParticipantIdentifier>& participants);
    static klhelper::BCommand BuildStreamAccessRuleCommand(
        const klhelper::ParticipantIdentifier& owner, std::uint32_t subject, std::uint32_t index,
        std::uint32_t type, const std::set<klhelper::ParticipantIdentifier>& participants);
    static klhelper::BCommand BuildGeneralRightCommand(
        const klhelper::ParticipantIdentifier& identifier, std::uint32_t type, bool value);
    static klhelper::BCommand BuildMeetingSettingCommand(std::uint32_t type, bool value);
    static klhelper::BCommand BuildMeetingAccessControlCommand(
        const klhelper::ParticipantIdentifier& identifier, const MeetingAccessControl& record);
    static klhelper::BCommand BuildInteractionDefaultsCommand(const CInteractionDefaults& defaults);
    static klhelper::BCommand BuildDefaultNameCommand(const std::wstring& format,
                                                      std::uint32_t counter);
    static klhelper::BCommand BuildModeFlagsCommand(std::uint32_t flags);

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

    // Meeting commands of the streams (class 6): subscription changes carry
    // the stream ID in 3, the subscriber in 2 (else 1) and the subscribed
    // flag in 100.
    static constexpr std::uint8_t kSubscribeCommandType = 3;
    static constexpr std::uint8_t kParamStreamID = 3;
    static constexpr std::uint8_t kParamSubscribed = 100;

    // The right subject a stream type falls under; 0 for none.
    static std::uint32_t GetStreamSubject(std::uint32_t streamType);
    // Feature words indexed by stream type: this client's own, and what the
    // network side gives the records it creates.
    static std::vector<std::uint64_t> BuildSupportedStreamFeatures();
    static std::vector<std::uint64_t> BuildPartnerStreamFeatures();

    using ParticipantSet = std::set<klhelper::ParticipantIdentifier>;
    // A registered stream: its source, the right subject of its type, the
    // stream as registered and who subscribed it.
    struct StreamEntry
    {
        klhelper::ParticipantIdentifier source;
        std::uint32_t subject = 0;
        klhelper::DataStream stream;
        ParticipantSet subscribers;
    };

    // Registers a stream once per stream ID; also while the list is still
    // being synchronised.
    std::uint32_t AddRegStream(const klhelper::DataStream& stream);
    std::uint32_t RemoveRegStream(std::uint32_t streamID);
    // Queries of the complete list: kNotSynchronized before it is complete.
    std::uint32_t GetRegStream(std::uint32_t streamID, klhelper::DataStream& stream) const;
    std::uint32_t GetStreamSubscribers(std::uint32_t streamID, ParticipantSet& subscribers) const;
    // The stream's source; invalid for an unknown stream.
    klhelper::ParticipantIdentifier GetStreamSource(std::uint32_t streamID) const;
    // The lowest stream ID with that source and subject; 0 for none.
    std::uint32_t FindStreamId(const klhelper::ParticipantIdentifier& source,
                               std::uint32_t subject) const;
    // Applies a subscription change (meeting command type 3).
    std::uint32_t ModifySubscriber(const klhelper::BCommand& command);
    // Subscribes the stream when this client supports every feature it
    // requires.
    void CheckAndSubscribeNewStream(const klhelper::DataStream& stream);
    void UnsubscribeStream(std::uint32_t streamID);

    // --- Rights, rules and meeting settings. Each change travels as its
    // participant-manager command; the results are those of the handlers.

    // Which participants the owner's subject is open to: 0 nobody, 1 the
    // presenter, 2 the owner, 3 everybody but the owner, 4 the set, 5 the
    // visible participants, 6 everybody, any other nobody.
    struct AccessRule
    {
        std::uint32_t type = 0;
        ParticipantSet participants;
    };
    enum AccessRuleType : std::uint32_t
    {
        RuleNobody = 0,
        RulePresenter = 1,
        RuleOwner = 2,
        RuleAllButOwner = 3,
        RuleListed = 4,
        RuleVisible = 5,
        RuleEverybody = 6,
    };
    static constexpr std::uint32_t kGeneralRightAdmitWaiting = 7;
    static constexpr std::uint32_t kGeneralRightBecomePresenter = 6;
    // Setting 3 shows everybody to everybody and is the master switch of
    // settings 1 and 2.
    static constexpr std::uint32_t kSettingShowEverybody = 3;
    static constexpr std::uint32_t kInitialModeFlags = 127;

    std::uint32_t SetRights(const klhelper::ParticipantIdentifier& identifier,
                            std::uint32_t subject, std::uint32_t bits);
    bool AddRights(const klhelper::ParticipantIdentifier& identifier, std::uint32_t subject,
                   std::uint32_t bits);
    std::uint32_t RemoveRights(const klhelper::ParticipantIdentifier& identifier,
                               std::uint32_t subject, std::uint32_t bits);
    std::uint32_t SetAccessRule(const klhelper::ParticipantIdentifier& owner, std::uint32_t subject,
                                std::uint32_t type, const ParticipantSet& participants);
    // The rule with `type` and the union of its set and `participants`.
    std::uint32_t MergeParticipantSet(const klhelper::ParticipantIdentifier& owner,
                                      std::uint32_t subject, std::uint32_t type,
                                      const ParticipantSet& participants);
    // Closes the rule; its set is kept.
    std::uint32_t ClearAccessRule(const klhelper::ParticipantIdentifier& owner,
                                  std::uint32_t subject);
    std::uint32_t SetStreamAccessRule(const klhelper::ParticipantIdentifier& owner,
                                      std::uint32_t subject, std::uint32_t index,
                                      std::uint32_t type, const ParticipantSet& participants);
    std::uint32_t SetGeneralRight(const klhelper::ParticipantIdentifier& identifier,
                                  std::uint32_t type, bool value);
    std::uint32_t SetMeetingSetting(std::uint32_t type, bool value);
    std::uint32_t SetMeetingAccessControl(const klhelper::ParticipantIdentifier& identifier,
                                          const MeetingAccessControl& record);
    std::uint32_t SetInteractionDefaults(const CInteractionDefaults& defaults);
    std::uint32_t SetDefaultParticipantName(const std::wstring& format, std::uint32_t counter);
    virtual void SetModeFlags(std::uint32_t flags);
    // Mode flags 111 (bit 16 cleared) when on, else 127.
    virtual void SetAllCapabilitiesMode(bool on);
    // True for a known participant; the network side gives the role's
    // defaults.
    virtual bool AddRightsOfParticipantDefault(const klhelper::ParticipantIdentifier& identifier,
                                               std::uint32_t roles);

    std::uint32_t GetRights(const klhelper::ParticipantIdentifier& identifier,
                            std::uint32_t subject) const;
    // An entry exists and holds every one of `bits`.
    bool HasRights(const klhelper::ParticipantIdentifier& identifier, std::uint32_t subject,
                   std::uint32_t bits) const;
    std::optional<AccessRule> GetAccessRule(const klhelper::ParticipantIdentifier& owner,
                                            std::uint32_t subject) const;
    std::optional<AccessRule> GetStreamAccessRule(const klhelper::ParticipantIdentifier& owner,
                                                  std::uint32_t subject, std::uint32_t index) const;
    bool EvaluateAccessRule(const klhelper::ParticipantIdentifier& owner,
                            const klhelper::ParticipantIdentifier& requester,
                            std::uint32_t subject) const;
    bool HasGeneralRight(const klhelper::ParticipantIdentifier& identifier,
                         std::uint32_t type) const;
    bool GetMeetingSetting(std::uint32_t type) const;
    std::optional<MeetingAccessControl> GetMeetingAccessControl(
        const klhelper::ParticipantIdentifier& identifier) const;
    CInteractionDefaults GetInteractionDefaults() const;
    std::uint32_t GetModeFlags() const { return m_modeFlags; }
    // Bits 1 and 2 set and bit 16 clear.
    bool IsAllCapabilitiesMode() const;
    std::wstring GetDefaultParticipantNameFormat() const;
    std::uint32_t GetDefaultParticipantNameCounter() const;
    // 2 shown, 1 not (and for an unknown participant).
    std::uint32_t GetParticipantShownState(const klhelper::ParticipantIdentifier& identifier) const;
    bool IsShownByOwnRule(const klhelper::ParticipantIdentifier& identifier) const;
    std::vector<klhelper::ParticipantIdentifier> GetShownParticipantIdentifiers() const;

    bool HasRight4(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasRight5(const klhelper::ParticipantIdentifier& identifier) const;
    bool AmIAllowedRight3() const;
    bool HasRight11(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasReceiveRight11(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasEffectiveRight11(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasRight10OrPresenter(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasRight8ForRole(const klhelper::ParticipantIdentifier& identifier) const;
    bool HasFeatureLevel25(const klhelper::ParticipantIdentifier& identifier) const;
    bool CanBecomePresenter(const klhelper::ParticipantIdentifier& identifier) const;
    bool CanControlThisComputer(const klhelper::ParticipantIdentifier& identifier) const;
    bool CanMakeOrganizer(const klhelper::ParticipantIdentifier& actor,
                          const klhelper::ParticipantIdentifier& target) const;

    // --- Access-control record and synchronisation.

    // Replaces the record unless `level` is below the stored one.
    virtual void SetRCAccessControl(const RCAccessControl& record, std::int32_t level);
    std::uint32_t GetSynchronizationState() const;

    // Applies one received participant-manager command. A malformed one
    // (a participant list that cannot be read) is logged and refused, with
    // the manager unchanged and nothing passed on.
    std::uint32_t UpdateManagerByCommand(const klhelper::BCommand& command);

    // The network side's own commands; done in the base. They bypass the
    // distribution.
    virtual std::uint32_t HandleManagerStateCommand(const klhelper::BCommand& command);
    virtual std::uint32_t HandleAdminCommand(const klhelper::BCommand& command);

    // True when the command is applied here; may forward or stamp it.
    virtual bool ValidateAndDistributeCommand(klhelper::BCommand& command) = 0;

    // The session's access-control record, one value of it, and the command
    // that carries a new record (parameter 1 a serialised access-control
    // command, parameter 2 its level).
    virtual RCAccessControl GetRCAccessControl() const = 0;
    virtual std::uint32_t GetAccessValue(std::uint32_t subject) const = 0;
    virtual void ApplyAccessControlCommand(const klhelper::BCommand& command) = 0;
    // Sends a meeting command of this session to the meeting network.
    virtual void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    // Hands a command with a value to the network side to pass on.
    virtual void ForwardCommand(const klhelper::BCommand& command, std::uint32_t value) = 0;

protected:
    // Hooks, called with the mutex released.
    virtual void OnParticipantChanged(const klhelper::ParticipantIdentifier& identifier,
                                      const klhelper::CParticipant& record);
    virtual void OnParticipantAdded(const klhelper::ParticipantIdentifier& identifier);
    virtual void OnParticipantRoleChanged(const klhelper::ParticipantIdentifier& identifier,
                                          std::uint32_t oldRoles, std::uint32_t newRoles);

    virtual void OnRightsChanged(const klhelper::ParticipantIdentifier& identifier,
                                 std::uint32_t subject, std::uint32_t bits);
    virtual void OnAccessRuleChanged(const klhelper::ParticipantIdentifier& owner,
                                     std::uint32_t subject, std::uint32_t type,
                                     const ParticipantSet& participants);
    virtual void OnStreamAccessRuleChanged(const klhelper::ParticipantIdentifier& owner,
                                           std::uint32_t subject, std::uint32_t index,
                                           std::uint32_t type, const ParticipantSet& participants);
    // Enables the waiting list while the own participant may admit others.
    virtual void OnGeneralRightChanged(const klhelper::ParticipantIdentifier& identifier,
                                       std::uint32_t type, bool value);
    virtual void OnMeetingSettingChanged(std::uint32_t type, bool value);
    virtual void OnModeFlagsChanged();

    void SetSynchronizationState(std::uint32_t state);
    // The held state as change commands (state 1), each item its own: the
    // participants' meeting access controls, then the rights, the
    // participant sets, the per-stream-type sets and the flags.
    std::vector<klhelper::BCommand> BuildStateCommands() const;
    // The meeting settings, setting 3 first, then the others ascending.
    std::vector<klhelper::BCommand> BuildMeetingSettingCommands() const;
    RCAccessControl GetStoredRCAccessControl() const;
    std::int32_t GetStoredRCAccessControlLevel() const;
    // Plain stores, for a manager that sets them before it distributes
    // anything.
    void StoreModeFlags(std::uint32_t flags) { m_modeFlags = flags; }
    void StoreDefaultNameFormat(const std::wstring& format);
    // A copy of the registered streams, by ascending stream ID.
    std::map<std::uint32_t, StreamEntry> CopyRegisteredStreams() const;

    mutable std::recursive_mutex m_mutex;

private:
    using SubjectKey = std::pair<klhelper::ParticipantIdentifier, std::uint32_t>;
    using StreamRuleKey = std::tuple<klhelper::ParticipantIdentifier, std::uint32_t, std::uint32_t>;

    std::shared_ptr<klhelper::CParticipant> FindParticipant(
        const klhelper::ParticipantIdentifier& identifier) const;
    // UpdateManagerByCommand's dispatch by sub-type; the handlers throw
    // klhelper::CException on a malformed command.
    std::uint32_t HandleManagerCommand(std::uint8_t subType, const klhelper::BCommand& command);
    // Reads the rule or stream-rule fields and applies them.
    std::uint32_t HandleSetRights(klhelper::BCommand command);
    std::uint32_t HandleAccessRule(klhelper::BCommand command);
    std::uint32_t HandleStreamAccessRule(klhelper::BCommand command);
    std::uint32_t HandleGeneralRight(klhelper::BCommand command);
    std::uint32_t HandleMeetingSetting(klhelper::BCommand command);
    std::uint32_t HandleMeetingAccessControl(klhelper::BCommand command);
    std::uint32_t HandleInteractionDefaults(klhelper::BCommand command);
    std::uint32_t HandleModeFlags(klhelper::BCommand command);
    std::uint32_t HandleDefaultParticipantName(klhelper::BCommand command);
    void RemoveRightsOf(const klhelper::ParticipantIdentifier& identifier);

    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<klhelper::CParticipant>>
        m_participants;
    std::map<klhelper::ParticipantIdentifier, MeetingAccessControl> m_meetingAccessControls;
    std::map<std::uint32_t, StreamEntry> m_streams;
    std::map<SubjectKey, std::uint32_t> m_rights;
    std::map<SubjectKey, AccessRule> m_accessRules;
    std::map<StreamRuleKey, AccessRule> m_streamAccessRules;
    std::map<SubjectKey, bool> m_generalRights;
    std::map<std::uint32_t, bool> m_meetingSettings;
    CInteractionDefaults m_interactionDefaults{0};
    // A plain value: read from any thread by IsAllCapabilitiesMode.
    std::atomic<std::uint32_t> m_modeFlags{kInitialModeFlags};
    std::wstring m_defaultNameFormat;
    std::uint32_t m_defaultNameCounter = 0;
    // Plain values, as the own identifier is set once at session start.
    klhelper::ParticipantIdentifier m_myParticipant;
    std::uint32_t m_synchronizationState;
    RCAccessControl m_accessControl;
    std::int32_t m_accessControlLevel = 0;
    PendingParticipantsList m_pendingParticipants;
};

}  // namespace klclientbase
