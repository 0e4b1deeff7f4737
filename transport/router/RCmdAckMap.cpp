#include "transport/router/RCmdAckMap.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "transport/base/TransportTimer.h"
#include "transport/router/RouterCmdHeader.h"

namespace klhelper
{
namespace
{
// One wait: the handler and its time-out. Destroying the entry cancels the
// timer; the timer's completion holds only the key, not the entry.
struct AckMapEntry
{
    AckMapEntry(RCmdAckMap::AckHandler h, std::uint32_t command, std::uint32_t target)
        : handler(std::move(h)), timer(strand), commandID(command), targetID(target)
    {
    }
    ~AckMapEntry() { timer.Cancel(); }

    RCmdAckMap::AckHandler handler;
    IOStrand strand;
    klasiolib::TransportTimer timer;
    const std::uint32_t commandID;
    const std::uint32_t targetID;
};

using AckKey = std::pair<std::uint32_t, std::uint32_t>;

struct AckMapState
{
    std::mutex mutex;
    std::map<AckKey, std::shared_ptr<AckMapEntry>> entries;
};

AckMapState& State()
{
    static AckMapState state;
    return state;
}

void HandleAckTimeout(const boost::system::error_code& error, std::uint32_t commandID,
                      std::uint32_t targetID)
{
    if (error)
    {
        return;
    }
    RCmdAckMap::RemoveAckHandler(commandID, targetID, 0, klrcmd::AckResultTimeout,
                                 ByteArrayTuple());
}
}  // namespace

void RCmdAckMap::AddAckHandler(std::uint32_t commandID, std::uint32_t targetID, AckHandler handler,
                               std::chrono::microseconds timeout)
{
    auto entry = std::make_shared<AckMapEntry>(std::move(handler), commandID, targetID);
    AckMapState& state = State();
    bool inserted = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        inserted = state.entries.emplace(AckKey(commandID, targetID), entry).second;
    }
    if (!inserted)
    {
        Log(LogFormat(
                L"RCmdAckMap::AddAckHandler(): Insert failed, CommandID: %1%, TargetID: %2%") %
                commandID % targetID,
            LogLevelError);
        return;
    }
    // Armed outside the lock: an acknowledgement that overtakes this still
    // finds the entry, whose destruction then cancels the late timer.
    entry->timer.Start(timeout, [commandID, targetID](const boost::system::error_code& error)
                       { HandleAckTimeout(error, commandID, targetID); });
}

void RCmdAckMap::RemoveAckHandler(std::uint32_t commandID, std::uint32_t targetID,
                                  std::uint32_t senderID, std::uint32_t ackResult,
                                  const ByteArrayTuple& payload)
{
    std::shared_ptr<AckMapEntry> entry;
    {
        AckMapState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        const auto found = state.entries.find(AckKey(commandID, targetID));
        if (found != state.entries.end())
        {
            entry = found->second;
            state.entries.erase(found);
        }
    }
    if (!entry)
    {
        Log(LogFormat(L"RCmdAckMap::RemoveAckHandler(): AckMapEntry not found, CmdID %1%, "
                      L"TargetID %2%, SenderID: %3%, AckResult: %4%, Payload: %5% Bytes") %
                commandID % targetID % senderID % ackResult % payload.length,
            LogLevelInfo);
        return;
    }
    if (entry->handler)
    {
        entry->handler(ackResult, senderID, payload);
    }
}

void RCmdAckMap::AcknowledgeFromReceiver(std::uint32_t commandID, std::uint32_t targetID,
                                         std::uint32_t senderID, std::uint32_t ackResult,
                                         const ByteArrayTuple& payload)
{
    if (senderID != targetID && !IsReservedRouterTarget(targetID))
    {
        Log(LogFormat(L"RCmdAckMap::AcknowledgeFromReceiver(): acknowledgement of CmdID %1% for "
                      L"TargetID %2% came from %3%, ignored") %
                commandID % targetID % senderID,
            LogLevelWarning);
        return;
    }
    RemoveAckHandler(commandID, targetID, senderID, ackResult, payload);
}

void RCmdAckMap::CancelAll()
{
    std::map<AckKey, std::shared_ptr<AckMapEntry>> taken;
    {
        AckMapState& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        taken.swap(state.entries);
    }
    for (const auto& [key, entry] : taken)
    {
        if (entry->handler)
        {
            entry->handler(klrcmd::AckResultCancelled, 0, ByteArrayTuple());
        }
    }
}

std::size_t RCmdAckMap::GetPendingCount()
{
    AckMapState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.entries.size();
}

}  // namespace klhelper

namespace klrcmd
{

void AckWrapper(const ReplyHandler& handler, std::uint32_t ackResult, std::uint32_t senderID,
                const klhelper::ByteArrayTuple& payload)
{
    if (!handler)
    {
        return;
    }
    const ErrorCode code = ErrorCodeOfAckResult(ackResult);
    klhelper::BCommand reply;
    if (code == Success && !payload.Empty())
    {
        try
        {
            // A reply's bytes are not written after they were handed on: the
            // command shares them.
            reply.DeserializeShared(payload);
        }
        catch (const klhelper::CException&)
        {
            klhelper::Log(
                klhelper::LogFormat(L"klrcmd::AckWrapper(): deserialize of data failed from %1%") %
                    senderID,
                klhelper::LogLevelWarning);
        }
    }
    handler(make_error_code(code), reply);
}

}  // namespace klrcmd
