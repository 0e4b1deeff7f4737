#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "transport/base/PostCompletion.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

// A packet that several queues send: read-only once made, so that every
// participant of a meeting holds the same bytes instead of a copy each.
using SharedCommand = std::shared_ptr<const klhelper::CCommand>;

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
    // A batch in order, its handlers reporting the whole batch. The packets
    // are shared with other senders: a sender that keeps one past the call
    // keeps the pointer (or copies the packet), never changes it.
    virtual void SendSharedCmds(const std::vector<SharedCommand>& commands, Handler handler,
                                Handler ackHandler, std::uint32_t carrierType) = 0;
    virtual void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                         std::uint32_t carrierType) = 0;
    virtual void EndSession(std::uint32_t reason) = 0;
    virtual std::uint64_t GetObjectNumber() const = 0;
};

}  // namespace klasiolib
