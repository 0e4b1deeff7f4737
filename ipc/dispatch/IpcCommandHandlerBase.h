#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace klhelper
{
class BCommand;
}

namespace klinterprocessbase
{

class InterProcessBase;
class IpcCommandHandlerBase;

// Command types of one class.
using CommandTypeSet = std::set<std::uint8_t>;
// What a handler wants: class -> priority -> types.
using CommandMap = std::map<int, std::map<int, CommandTypeSet>>;

// Priorities of the handlers: the outgoing-session side first, then the
// incoming-session side, then everyone else.
enum HandlerPriority : int
{
    PriorityOutgoingSessions = 1,
    PriorityIncomingSessions = 2,
    PriorityDefault = 4
};

// What a dispatcher keeps of one registered handler: its priority and a weak
// reference. Two handles of the same handler are the same handle, whatever
// their priorities.
struct IpcCommandHandle
{
    int priority = PriorityDefault;
    std::weak_ptr<IpcCommandHandlerBase> handler;

    bool SameHandler(const IpcCommandHandle& other) const
    {
        return !handler.owner_before(other.handler) && !other.handler.owner_before(handler);
    }
    // Ascending priority, then the identity of the handler.
    bool Before(const IpcCommandHandle& other) const
    {
        if (priority != other.priority)
        {
            return priority < other.priority;
        }
        return handler.owner_before(other.handler);
    }
};

// A component's receiver of link commands: it names what it wants and gets
// each such command on a strand of the link (possibly two at once). Owned by
// its component and registered once, right after creation; a handler that
// goes away is dropped by the next dispatch of one of its types.
class IpcCommandHandlerBase
{
public:
    virtual ~IpcCommandHandlerBase() = default;

    // True: consumed; handlers of a later priority do not see the command.
    virtual bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
    virtual void GetCommands(CommandMap& commands) = 0;

    // Registers every (class, priority, types) of GetCommands at the endpoint.
    static void RegisterForCommands(const std::weak_ptr<IpcCommandHandlerBase>& self,
                                    const std::shared_ptr<InterProcessBase>& endpoint);
};

}  // namespace klinterprocessbase
