#pragma once

// The network side's process-wide objects as the secure channel's
// neighbours: the keep-alive client's router path and router clock, and the
// terminal-server registry. The network start-up installs them in the
// default secure-channel context.

#include <memory>

#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"

namespace klnetwork
{

class CTerminalServer;

// Router commands through the process-wide keep-alive client's session,
// split with an acknowledgement handler and queued on the session (kept
// across its reconnects). False while there is no keep-alive client.
//
// Threads: any thread; the handler runs once, from the acknowledgement map.
class KeepAliveRouterPath : public IKeepAliveRouterPath
{
public:
    bool SendRouterCommand(std::uint32_t destination, std::uint32_t sender,
                           const klhelper::BCommand& command, AckHandler&& handler,
                           std::chrono::seconds replyTimeout) override;
};

// The router clock of the process-wide keep-alive client: the time at once
// when one is known, otherwise once the clock receives one (or the invalid
// time when the clock stops); the invalid time at once while there is no
// keep-alive client.
//
// Threads: any thread; the callback runs on the caller's thread or on the
// clock's strand.
class KeepAliveRouterClockSource : public IRouterClockSource
{
public:
    void GetRouterTime(std::function<void(const boost::posix_time::ptime&)> callback) override;
};

// The terminal server's records of the OS sessions. Holds the terminal
// server weakly: once it is gone there are no IDs and no desktop starts.
//
// Threads: any thread (the terminal server locks its records).
class TerminalServerRegistry : public ITerminalServerRegistry
{
public:
    explicit TerminalServerRegistry(std::weak_ptr<CTerminalServer> terminalServer);

    std::vector<std::uint32_t> GetRegisteredIDs() override;
    int StartDesktopInSession(int osSession) override;
    void SetRemoteSessionFlag(int osSession) override;

private:
    const std::weak_ptr<CTerminalServer> m_terminalServer;
};

}  // namespace klnetwork
