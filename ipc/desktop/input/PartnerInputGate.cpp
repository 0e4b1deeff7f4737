#include "ipc/desktop/input/PartnerInputGate.h"

#include "participants/AccessControlCommandHelpers.h"

namespace klshared
{

using klclientbase::KLCommandAccessControlHelper;
using klclientbase::RCAccessControl;

PartnerInputGate::PartnerInputGate(const RCAccessControl& local) : m_local(local), m_session(local)
{
}

klhelper::BCommand PartnerInputGate::OfferCommand(
    const klhelper::ParticipantIdentifier& partner) const
{
    klhelper::BCommand command(KLCommandAccessControlHelper::kCommandType, partner);
    KLCommandAccessControlHelper::ApplyAccessControlToKLCommand(m_local, command);
    return command;
}

bool PartnerInputGate::TakePartnerRecord(const klhelper::BCommand& command)
{
    if (command.GetCommandType() != KLCommandAccessControlHelper::kCommandType)
    {
        return false;
    }
    // Read over full access, so that what the command lacks takes nothing
    // away and what it holds can only narrow this side's record.
    RCAccessControl received(RCAccessControl::kFullAccessProfile);
    if (KLCommandAccessControlHelper::ApplyAccessControlFromKLCommand(received, command) ==
        RCAccessControl::kUndefinedProfile)
    {
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_session = m_local.Restrict(received);
    return true;
}

bool PartnerInputGate::AllowsInput() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session.GetRemoteControl() == klclientbase::AccessAllowed;
}

RCAccessControl PartnerInputGate::GetSessionRecord() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session;
}

}  // namespace klshared
