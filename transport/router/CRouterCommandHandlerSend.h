#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "transport/router/CRouterCommandHandlerBase.h"
#include "transport/router/RCmdAckMap.h"

namespace klhelper
{
class BCommand;
}

namespace klasiolib
{

// Sends router commands that this machine originates: cut into chunks with
// this machine's client ID as sender (an acknowledgement handler, when given,
// waits in RCmdAckMap) and, as no route exists here, handed to the keep-alive
// channel. Made for one command and released afterwards.
//
// Threads: any (the cutting and the channel are safe from any thread).
class CRouterCommandHandlerSend : public CRouterCommandHandlerBase
{
public:
    explicit CRouterCommandHandlerSend(SendHelperPtr helper);
    ~CRouterCommandHandlerSend() override;

    void SendRCommand(std::uint32_t targetID, const klhelper::BCommand& command,
                      klrcmd::ReplyHandler ackHandler, std::chrono::microseconds ackTimeout);

protected:
    std::vector<std::uint64_t> GetRoutes(std::uint32_t targetID) override;
    void HandleNoRoute(const klhelper::tRouterCmd& lastHeader,
                       std::vector<klhelper::CCommand>& chunks,
                       const SendHelperPtr& helper) override;

private:
    const SendHelperPtr m_Helper;
};

// The process-wide maker of senders, installed once by the network start-up.
// Any thread.
class CRouterCommandHandlerSendFactory
{
public:
    virtual ~CRouterCommandHandlerSendFactory() = default;
    virtual std::unique_ptr<CRouterCommandHandlerSend> Create(SendHelperPtr helper);

    // None until installed.
    static std::shared_ptr<CRouterCommandHandlerSendFactory> GetInstance();
    // Replaces (and releases) an earlier instance with a new one of this class.
    static void Install();
    // The same with a given factory (none uninstalls).
    static void Install(std::shared_ptr<CRouterCommandHandlerSendFactory> factory);
};

// Sends a router command through the installed sender factory: false (and a
// level-300 log line) when none is installed, and then the acknowledgement
// handler is not called.
bool SendRouterCommand(std::uint32_t targetID, const klhelper::BCommand& command,
                       klrcmd::ReplyHandler ackHandler, std::chrono::microseconds ackTimeout);

}  // namespace klasiolib
