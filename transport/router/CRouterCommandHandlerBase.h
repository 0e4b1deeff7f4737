#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/wire/CCommand.h"
#include "transport/router/RouterCmd.h"

namespace klasiolib
{

// What a sender hands along with its chunks to the place that sends them
// (nothing in this program, which always sends through the keep-alive
// channel).
class CRouterCommandHandlerSendHelper
{
public:
    virtual ~CRouterCommandHandlerSendHelper() = default;
};
using SendHelperPtr = std::shared_ptr<CRouterCommandHandlerSendHelper>;

// The decision where a list of router-command chunks goes: the reserved
// targets go to the keep-alive server (persistent for command and command
// list contents, not for command records); any other target is looked up in
// the routing map, which stays empty in this program, so every other target
// ends in the subclass's no-route handling. The handler owns one reassembly
// object for what arrives.
//
// Threads: as the owner (a relay on its session's strand; a sender on the
// caller's thread).
class CRouterCommandHandlerBase
{
public:
    virtual ~CRouterCommandHandlerBase();

    virtual void SendRCmd(std::uint32_t targetID, std::vector<klhelper::CCommand> chunks,
                          const SendHelperPtr& helper);

protected:
    CRouterCommandHandlerBase() = default;

    // Takes the chunks (and answers true) when the last header names a
    // reserved target.
    virtual bool HandleReservedTarget(const klhelper::tRouterCmd& lastHeader,
                                      std::vector<klhelper::CCommand>& chunks,
                                      const SendHelperPtr& helper);
    virtual std::vector<std::uint64_t> GetRoutes(std::uint32_t targetID) = 0;
    virtual void HandleNoRoute(const klhelper::tRouterCmd& lastHeader,
                               std::vector<klhelper::CCommand>& chunks,
                               const SendHelperPtr& helper) = 0;

    // The chunks into the keep-alive channel, persistent for contents 2 and 3.
    static void PassToKeepAliveChannel(const klhelper::tRouterCmd& lastHeader,
                                       std::vector<klhelper::CCommand>& chunks);

    klhelper::RouterCmd m_RouterCmd;
};

}  // namespace klasiolib
