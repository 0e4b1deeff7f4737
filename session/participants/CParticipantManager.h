#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/DataStream.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "participants/CParticipantManagerBase.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klshared
{

class CConnectParam;

// The interface's participant manager of one session or meeting: a mirror of
// the network side's manager, kept in step over the IPC link. At the start
// it asks for the full state (type 17 of class 2), applies the meeting
// commands (class 6) that the network side sends for the session and is
// synchronised when type 13 arrives; local changes go to the network side
// with the session ID in parameter 252 and are applied here as the base
// decides. It registers the interface's own streams, publishes streams and
// subscriptions through three signals and the other changes as events of
// the process-wide event hub.
//
// The session's connect parameters own the manager; it keeps only a weak
// reference to them, and every operation that needs them does nothing (or
// answers false) once they are gone.
//
// Threads: meeting commands arrive on the IPC endpoint's thread, calls come
// from the main thread and the session threads. The base's recursive mutex
// guards the state; signals and events are raised on the thread that
// handles the command, without the mutex, except the replay of a Connect...
// call, which runs under it. A slot must not destroy the manager.
class CParticipantManager : public klclientbase::CParticipantManagerBase
{
public:
    using StreamSlot = std::function<void(const klhelper::DataStream&)>;
    using SubscriberSlot = std::function<void(
        const klhelper::DataStream&, const klhelper::ParticipantIdentifier&, bool subscribed)>;
    using ResponseCallback = ISettingsIpcEndpoint::ResponseCallback;

    // Display flags of the name queries.
    enum DisplayFlag : std::uint32_t
    {
        DisplayNumericID = 1,
        DisplayRole = 2,
        DisplayTestConnectionID = 4,
        DisplayBrowserName = 8,
        DisplayNumericIDOutsideMeetings = 16,
        DisplayNameCacheOutsideMeetings = 32,
        DisplayRoleInMeetings = 64,
    };

    // What the network side is told of a stream to register (the parameters
    // of the register-stream command); the target makes it private.
    struct StreamProperties
    {
        std::uint8_t priority = 128;
        bool restartCompression = false;
        std::uint32_t compression = 0;
        bool cached = false;
        bool property102 = false;
        std::uint64_t requiredFeatures = 0;
        klhelper::ParticipantIdentifier target;
    };

    // Meeting commands of the network side (class 6, type in the command).
    enum MeetingCommandType : std::uint8_t
    {
        MeetingRegisterStream = 1,
        MeetingCloseStream = 2,
        MeetingSubscriber = 3,
        MeetingRemoveParticipant = 5,
        MeetingRestartCachedStream = 10,
        MeetingManagerCommand = 11,
        MeetingSynchronizationComplete = 13,
        MeetingResetCachedStream = 14,
    };
    static constexpr std::uint32_t kNetworkSideMask = 1;
    static constexpr std::uint32_t kRegisterTimeoutSeconds = 15;

    CParticipantManager();
    ~CParticipantManager() override;

    void SetConnectParam(const std::weak_ptr<CConnectParam>& connectParam);
    std::shared_ptr<CConnectParam> GetConnectParam() const;

    // Asks the network side for the full state once; a later call, or one
    // after SetSynchronisationRunning, sends nothing.
    void StartFullSynchronisation(std::uint32_t sessionID);
    // The network side started a synchronisation on its own.
    void SetSynchronisationRunning();

    // Sends the register-stream command; the callback hears the meeting
    // network's answer (result 0: error in 4, stream ID in 3), the time-out
    // after 15 s or the cancellation, exactly once. False, after sending
    // all the same, while the own participant identifier is unknown.
    bool RegisterNewStream(std::uint32_t streamType, ResponseCallback callback,
                           std::uint8_t priority, bool restartCompression,
                           std::uint32_t compression, bool cached, bool property102,
                           std::uint64_t requiredFeatures,
                           const klhelper::ParticipantIdentifier& target);
    bool RegisterNewStream(std::uint32_t streamType, ResponseCallback callback,
                           const StreamProperties& properties);

    // Applies one meeting command of the network side: 1 ignored or failed,
    // 2 handled, otherwise the base's result.
    int Received_MeetingCommand(const std::shared_ptr<klhelper::BCommand>& command);

    // Once synchronised, the new slot first hears every registered stream
    // (ascending stream ID), respectively every subscription.
    boost::signals2::connection ConnectStreamRegistered(const StreamSlot& slot);
    boost::signals2::connection ConnectStreamClosed(const StreamSlot& slot);
    boost::signals2::connection ConnectSubscriberChanged(const SubscriberSlot& slot);

    // --- Display names.

    // The text shown for a participant: the name (from the name cache or
    // the record), the numeric ID and the role as the flags ask; the
    // localised unknown-partner text when nothing is known.
    std::wstring GetParticipantDisplayName(const klhelper::ParticipantIdentifier& identifier,
                                           std::uint32_t flags) const;
    // The presenter when it is someone else, else the other one of exactly
    // two participants; invalid otherwise.
    klhelper::ParticipantIdentifier GetPartnerParticipantIdentifier() const;
    // The meeting's identifier in meetings, else the partner's display name,
    // else the name of the last participant removed.
    std::wstring GetPartnerDisplayName(std::uint32_t flags) const;
    // Presenter first, then higher role bits, then by name.
    std::vector<klhelper::ParticipantIdentifier> GetParticipantIdentifiersSorted() const;

    // --- File-box rights, narrowed by the participant's meeting access
    // control.
    bool CanParticipantRight11Send(const klhelper::ParticipantIdentifier& identifier) const;
    bool CanParticipantEffectiveRight11Send(
        const klhelper::ParticipantIdentifier& identifier) const;
    bool CanParticipantRight11(const klhelper::ParticipantIdentifier& identifier) const;
    bool CanParticipantAnyRight11(const klhelper::ParticipantIdentifier& identifier) const;

    // --- The base's operations.
    klclientbase::RCAccessControl GetRCAccessControl() const override;
    std::uint32_t GetAccessValue(std::uint32_t subject) const override;
    void ApplyAccessControlCommand(const klhelper::BCommand& command) override;
    bool ValidateAndDistributeCommand(klhelper::BCommand& command) override;
    void SendMeetingCommand(const std::shared_ptr<klhelper::BCommand>& command) override;
    void ForwardCommand(const klhelper::BCommand& command, std::uint32_t value) override;

protected:
    void OnRightsChanged(const klhelper::ParticipantIdentifier& identifier, std::uint32_t subject,
                         std::uint32_t bits) override;
    void OnParticipantChanged(const klhelper::ParticipantIdentifier& identifier,
                              const klhelper::CParticipant& record) override;
    void OnGeneralRightChanged(const klhelper::ParticipantIdentifier& identifier,
                               std::uint32_t type, bool value) override;
    void OnMeetingSettingChanged(std::uint32_t type, bool value) override;
    void OnParticipantAdded(const klhelper::ParticipantIdentifier& identifier) override;

private:
    struct Signals;

    int ReceivedRegisterStream(const klhelper::BCommand& command);
    int ReceivedCloseStream(const klhelper::BCommand& command);
    int ReceivedSubscriber(const klhelper::BCommand& command);
    int ReceivedRemoveParticipant(const klhelper::BCommand& command);
    int ReceivedManagerCommand(const klhelper::BCommand& command);
    void SynchronizationComplete();
    // The low half of the own identifier, which the network side uses as
    // the session ID.
    std::int32_t OwnSessionID() const;
    bool IsDeniedByMeetingAccessControl(const klhelper::ParticipantIdentifier& identifier,
                                        std::size_t item) const;

    const std::unique_ptr<Signals> m_signals;
    std::weak_ptr<CConnectParam> m_connectParam;
    // Guarded by the base's mutex.
    std::wstring m_lastRemovedName;
};

}  // namespace klshared
