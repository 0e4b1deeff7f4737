#pragma once

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klnetwork
{

// The session's transport-command sender: queues a CCommand on the session's
// transport session with the given priority (its carrier selector: 1003 the
// carrier in use), without completion handlers. Without a live transport
// session nothing is sent.
//
// Threads: any; the transport posts the command onto its strand.
class CCommandSender : public KLSessionInformationMember, public ICommandSender
{
public:
    static constexpr int kSessionPriority = 1003;

    using KLSessionInformationMember::KLSessionInformationMember;

    void SendCommand(const klhelper::CCommand& command, int priority) override;
};

}  // namespace klnetwork
