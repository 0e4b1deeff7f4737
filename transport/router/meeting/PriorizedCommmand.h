#pragma once

#include <cstdint>
#include <functional>

#include "core/wire/CCommand.h"
#include "transport/base/PostCompletion.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{

// One data-stream packet on its way through the meeting router: a copy of
// the packet with what orders it in the participants' send queues. One
// object is shared by every participant router that queues the packet, and
// the packet inside it by every send batch that carries it: the payload is
// copied once for all subscribers.
//
// The packet's send and acknowledgement handlers travel with it. They are
// not called while the packet is routed: once the last queue let go of the
// object (sent or dropped), each handler still held is posted with success,
// so that every handler runs exactly once.
//
// Threads: the fields are fixed at construction; the completion function is
// set before the object is queued and then only read, on the strands of the
// participant routers.
class PriorizedCommmand
{
public:
    PriorizedCommmand(const klhelper::CCommand& packet, std::uint32_t priority,
                      std::uint32_t sequence, std::uint8_t streamFlag, std::uint32_t streamID,
                      CompletionHandler sendHandler, CompletionHandler ackHandler);
    virtual ~PriorizedCommmand();
    PriorizedCommmand(const PriorizedCommmand&) = delete;
    PriorizedCommmand& operator=(const PriorizedCommmand&) = delete;

    const klhelper::CCommand& GetCommand() const { return *m_command; }
    const SharedCommand& GetSharedCommand() const { return m_command; }
    std::uint32_t GetLength() const { return m_command->GetLength(); }
    std::uint32_t GetPriority() const { return m_priority; }
    std::uint8_t GetSendClass() const { return m_sendClass; }
    std::uint32_t GetSequence() const { return m_sequence; }
    std::uint8_t GetStreamFlag() const { return m_streamFlag; }
    std::uint32_t GetStreamID() const { return m_streamID; }

    // Called each time the packet leaves a participant's queue.
    void SetCompletion(std::function<void()> completion) { m_completion = std::move(completion); }
    void RunCompletion() const;

private:
    const SharedCommand m_command;
    const std::uint32_t m_priority;
    const std::uint8_t m_sendClass;
    const std::uint32_t m_sequence;
    const std::uint8_t m_streamFlag;
    const std::uint32_t m_streamID;
    std::function<void()> m_completion;
    CompletionHandler m_sendHandler;
    CompletionHandler m_ackHandler;
};

// The order of a send queue (a max-heap): true when `a` leaves after `b`.
// The higher priority leaves first; of equal priorities the lower sequence.
struct PriorizedCommandOrder
{
    template <typename Pointer>
    bool operator()(const Pointer& a, const Pointer& b) const
    {
        if (a->GetPriority() != b->GetPriority())
        {
            return a->GetPriority() < b->GetPriority();
        }
        return a->GetSequence() > b->GetSequence();
    }
};

}  // namespace klasiolib
