#pragma once

#include <memory>

#include "network/sessions/members/MemberCommandSignalDeclarations.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// The session's receiver of transport commands, offered every command of
// the session before the routing handler's own dispatch. It raises its
// pre-signal, lets its filter signal (and then the record's received-command
// signal, which the encryption negotiation listens to) take the command, and
// hands the session-level commands to the members: CMD_SESSIONMODE sets the
// route data and the session time-out, CMD_PARTNERRECONNECT goes to the
// session control, the meeting authentication commands to the record's
// meeting authentication, the meeting's control and data-stream commands to
// the pseudo-routable command handler, the legacy data commands (98 to 101,
// 106) to the legacy data receiver, and the outdated data commands end the
// session with reason 0. Anything else raises the unhandled signal and is left to the
// routing handler.
//
// Threads: the transport session's strand.
class CCommandReceiver : public KLSessionInformationMember
{
public:
    using CommandSignal = CCommandSignal;
    using FilterSignal = CCommandFilterSignal;

    explicit CCommandReceiver(KLSessionInformation& session);
    ~CCommandReceiver() override;

    // True when the command was handled here.
    virtual bool ReceiveCCommand(const klhelper::CCommand& command);

    CommandSignal& GetPreSignal() { return *m_pre; }
    FilterSignal& GetFilterSignal() { return *m_filter; }
    CommandSignal& GetUnhandledSignal() { return *m_unhandled; }

private:
    void ReceivedCmdSessionMode(const klhelper::CCommand& command);
    void CmdPartnerReconnect(const klhelper::CCommand& command);

    const std::unique_ptr<CommandSignal> m_pre;
    const std::unique_ptr<FilterSignal> m_filter;
    const std::unique_ptr<CommandSignal> m_unhandled;
};

}  // namespace klnetwork
