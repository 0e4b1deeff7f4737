#pragma once

#include <functional>
#include <memory>

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/MemberCommandSignalDeclarations.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klnetwork
{

// The session's transport-command sender, the one way in which the session's
// members put CCommands on the session: every command passes the pre-send
// signal, then the filter signal (its first slot answering true takes the
// command over), and is then queued on the session's transport session with
// the given priority (its carrier selector: 1003 the carrier in use); the
// post-send signal follows a queued command.
//
// The completion handlers (sent, acknowledged) run exactly once each, when
// set: the transport calls them for a queued command; a command that a filter
// slot took gets success, since taking it was that slot's purpose; without a
// live transport session both get AsioLib 14 "No GatewaySession available",
// at once, in the caller's thread.
//
// Threads: any; the transport posts the command onto its strand. Slots run
// in the caller's thread and may not destroy the session record.
class CCommandSender : public KLSessionInformationMember, public ICommandSender
{
public:
    static constexpr int kSessionPriority = 1003;

    using Completion = std::function<void(const boost::system::error_code&)>;
    using CommandSignal = CCommandSignal;
    using FilterSignal = CCommandFilterSignal;

    explicit CCommandSender(KLSessionInformation& session);
    ~CCommandSender() override;

    void SendCommand(const klhelper::CCommand& command, int priority) override;
    virtual void SendCommand(const klhelper::CCommand& command, Completion sent,
                             Completion acknowledged, int priority);

    CommandSignal& GetPreSendSignal() { return *m_preSend; }
    FilterSignal& GetFilterSignal() { return *m_filter; }
    CommandSignal& GetPostSendSignal() { return *m_postSend; }

private:
    const std::unique_ptr<CommandSignal> m_preSend;
    const std::unique_ptr<FilterSignal> m_filter;
    const std::unique_ptr<CommandSignal> m_postSend;
};

}  // namespace klnetwork
