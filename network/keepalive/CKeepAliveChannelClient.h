#pragma once

#include "transport/sessions/keepalive/CKeepAliveChannel.h"

namespace Kolmarinth_ClientFunctions
{

// The process-wide keep-alive channel of this program: every send goes to the
// keep-alive session of the process-wide keep-alive client, which queues it
// on its strand. Without a client (before start-up, after shutdown) the
// commands are dropped and that is logged at warning level.
//
// Threads: any thread.
class CKeepAliveChannelClient : public klasiolib::CKeepAliveChannel
{
public:
    void SendCmd(const klhelper::CCommand& command, bool persistent) override;
    void SendCmds(const std::vector<klhelper::CCommand>& commands, bool persistent) override;
    void SendCmd(klhelper::CCommand&& command, bool persistent) override;
    // An empty list sends nothing.
    void SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent) override;
};

}  // namespace Kolmarinth_ClientFunctions
