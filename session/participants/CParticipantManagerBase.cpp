#include "session/participants/CParticipantManagerBase.h"

namespace klclientbase
{

CParticipantManagerBase::CParticipantManagerBase(std::uint32_t synchronizationState)
    : m_synchronizationState(synchronizationState), m_pendingParticipants(*this)
{
}

CParticipantManagerBase::~CParticipantManagerBase() = default;

klhelper::BCommand CParticipantManagerBase::BuildManagerCommand(std::uint8_t subType)
{
    klhelper::BCommand command(kCommandType, kCommandClass, nullptr);
    command.AddParamUInt(kParamDistribution, kMadeHere);
    command.AddParam(kParamSubType, &subType, 1);
    command.AddParamUInt(kParamError, 0);
    return command;
}

void CParticipantManagerBase::AcceptPendingParticipant(
    const klhelper::ParticipantIdentifier& identifier)
{
    m_pendingParticipants.Accept(identifier);
}

void CParticipantManagerBase::DenyPendingParticipant(
    const klhelper::ParticipantIdentifier& identifier)
{
    m_pendingParticipants.Deny(identifier);
}

void CParticipantManagerBase::RemoveAutoAcceptId(std::uint32_t value, bool account)
{
    m_pendingParticipants.RemoveAutoAcceptId(value, account);
}

boost::signals2::connection CParticipantManagerBase::ConnectPendingParticipantAdded(
    const PendingParticipantsList::AddedSlot& slot)
{
    return m_pendingParticipants.ConnectAdded(slot);
}

boost::signals2::connection CParticipantManagerBase::ConnectPendingParticipantRemoved(
    const PendingParticipantsList::RemovedSlot& slot)
{
    return m_pendingParticipants.ConnectRemoved(slot);
}

}  // namespace klclientbase
