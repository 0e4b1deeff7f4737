#pragma once

#include <functional>

#include "network/securenetwork/neighbours/SessionInformation.h"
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

// The session's transport-command sender: queues a CCommand on the session's
// transport session with the given priority (its carrier selector: 1003 the
// carrier in use), with or without completion handlers (sent, acknowledged).
// Without a live transport session nothing is sent and the handlers are not
// called.
//
// Threads: any; the transport posts the command onto its strand.
class CCommandSender : public KLSessionInformationMember, public ICommandSender
{
public:
    static constexpr int kSessionPriority = 1003;

    using Completion = std::function<void(const boost::system::error_code&)>;

    using KLSessionInformationMember::KLSessionInformationMember;

    void SendCommand(const klhelper::CCommand& command, int priority) override;
    virtual void SendCommand(const klhelper::CCommand& command, Completion sent,
                             Completion acknowledged, int priority);
};

}  // namespace klnetwork
