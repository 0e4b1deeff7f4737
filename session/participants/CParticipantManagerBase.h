#pragma once

#include <cstdint>
#include <memory>

#include <boost/signals2/connection.hpp>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "session/participants/PendingParticipantsList.h"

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
// So far the base holds the list of participants waiting for admission.
// Any thread; owned through a shared pointer.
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

    // 0 not started, 1 running, 2 complete.
    std::uint32_t GetSynchronizationState() const { return m_synchronizationState; }

    // True when the command is applied here; may forward or stamp it.
    virtual bool ValidateAndDistributeCommand(klhelper::BCommand& command) = 0;

private:
    std::uint32_t m_synchronizationState;
    PendingParticipantsList m_pendingParticipants;
};

}  // namespace klclientbase
