#pragma once

#include <memory>
#include <vector>

namespace klhelper
{
class BCommand;
class CCommand;
}  // namespace klhelper

namespace klasiolib
{

// The process-wide way to queue commands for the keep-alive server, each
// with a persistent flag (kept across reconnects of the keep-alive link).
// The network start-up installs the implementation.
class CKeepAliveChannel
{
public:
    virtual ~CKeepAliveChannel() = default;
    virtual void SendCmd(const klhelper::CCommand& command, bool persistent) = 0;
    virtual void SendCmds(const std::vector<klhelper::CCommand>& commands, bool persistent) = 0;
    virtual void SendCmd(klhelper::CCommand&& command, bool persistent) = 0;
    virtual void SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent) = 0;

    // The installed channel, or none. Any thread.
    static std::shared_ptr<CKeepAliveChannel> Get();
    static void Install(std::shared_ptr<CKeepAliveChannel> channel);
};

// Cuts the command record into CMD_BUDDY packets (no encryption, header words
// 0, the own client ID, 0, 0, 0, 0) and hands them to the installed channel.
// Without a channel the record is dropped and that is logged at level 200.
// Any thread.
void SendBCommandToKeepAliveChannel(const klhelper::BCommand& command, bool persistent);
// Hands the commands to the installed channel, in their order; without a
// channel they are dropped and that is logged at level 200. Any thread.
void SendCCommandsToKeepAliveChannel(std::vector<klhelper::CCommand>&& commands, bool persistent);
void SendCCommandsToKeepAliveChannel(const std::vector<klhelper::CCommand>& commands,
                                     bool persistent);

}  // namespace klasiolib
