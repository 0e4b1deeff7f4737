#pragma once

#include <cstdint>
#include <vector>

#include "transport/base/PostCompletion.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// What the layers above send through: a remote session, or the meeting
// network's local stand-in for one. Failures reach the handlers, which are
// always posted, never called inside the call.
class IRemoteSender
{
public:
    using Handler = CompletionHandler;

    virtual ~IRemoteSender() = default;
    virtual void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType) = 0;
    virtual void SendCmds(const std::vector<klhelper::CCommand>& commands, Handler handler,
                          Handler ackHandler, std::uint32_t carrierType) = 0;
    virtual void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType) = 0;
    virtual void EndSession(std::uint32_t reason) = 0;
    virtual std::uint64_t GetObjectNumber() const = 0;
};

}  // namespace klasiolib
