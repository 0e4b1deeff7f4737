#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"

namespace klhelper
{
class CRCmdAck;
}

namespace kltest
{

class ManualChannelTimers;

// Router commands between the simulated machines of one process: each send
// becomes a message in a queue, delivered by Pump to the machine that owns
// the destination ID with an acknowledgement whose completion queues the
// reply back to the sender. A reply that does not arrive within the send's
// time-out (on the manual clock) reports "Timeout"; a destination nobody
// owns reports "No route". A test can look at every message, change or drop
// it on its way, and deliver a captured one again.
//
// Threads: the test's thread only.
class InMemoryRouter
{
public:
    struct Message
    {
        enum class Kind
        {
            Command,
            Reply
        };
        Kind kind = Kind::Command;
        std::uint32_t from = 0;       // the sender ID (of the command)
        std::uint32_t to = 0;         // the destination ID (of the command)
        klhelper::BCommand command;   // the command, or the reply parsed
        std::uint32_t ackResult = 1;  // replies: the acknowledgement's result
        klhelper::ByteArrayTuple replyBytes;
    };
    using Receiver =
        std::function<void(const klhelper::BCommand& command, std::uint32_t receiverID,
                           std::uint32_t senderID, const std::shared_ptr<klhelper::CRCmdAck>& ack)>;
    // Returns false to drop the message; may change it.
    using Tamper = std::function<bool(Message& message)>;

    explicit InMemoryRouter(std::shared_ptr<ManualChannelTimers> timers);
    ~InMemoryRouter();

    // The machine owning the IDs receives their commands.
    void Attach(const std::vector<std::uint32_t>& ids, Receiver receiver);
    void Detach(const std::vector<std::uint32_t>& ids);
    // The keep-alive path of a machine through this router; `online` false
    // makes it report that there is no keep-alive session.
    std::shared_ptr<klnetwork::IKeepAliveRouterPath> CreatePath();
    void SetOnline(bool online) { m_online = online; }

    // Delivers queued messages (and those their handling queues) until none
    // is left; returns how many were delivered.
    std::size_t Pump();
    std::size_t GetQueuedCount() const { return m_queue.size(); }

    void SetTamper(Tamper tamper) { m_tamper = std::move(tamper); }
    const std::vector<Message>& GetTraffic() const { return m_traffic; }
    void ClearTraffic() { m_traffic.clear(); }
    // Whether delivered messages are kept for GetTraffic (they are unless a
    // benchmark turns it off: it would measure the record's copies).
    void SetRecording(bool recording) { m_recording = recording; }
    // A command message delivered again as if new, without a reply path.
    void Redeliver(const Message& message);
    // The same, with the reply delivered to `handler` as an originator sees it.
    void Redeliver(const Message& message, klnetwork::IKeepAliveRouterPath::AckHandler handler);

    // As a router path: the handler is moved from only when sent (online).
    bool Send(std::uint32_t destination, std::uint32_t sender, const klhelper::BCommand& command,
              klnetwork::IKeepAliveRouterPath::AckHandler&& handler, std::chrono::seconds timeout);

private:
    class Path;
    struct Wait;
    // A queued delivery: a command to its destination (with the wait of its
    // originator), or a reply, in `message`, to the wait it answers.
    struct Queued
    {
        Message message;
        std::shared_ptr<Wait> wait;
        std::weak_ptr<Wait> answers;
    };

    void Deliver(Message message, const std::shared_ptr<Wait>& wait);
    void Answer(const std::shared_ptr<Wait>& wait, std::uint32_t ackResult,
                const klhelper::ByteArrayTuple& reply, std::uint32_t from, std::uint32_t to);

    std::shared_ptr<ManualChannelTimers> m_timers;
    std::map<std::uint32_t, Receiver> m_receivers;
    std::deque<Queued> m_queue;
    // Every wait until it is answered (by its reply or its time-out), each
    // knowing its place.
    std::vector<std::shared_ptr<Wait>> m_waits;
    void AddWait(const std::shared_ptr<Wait>& wait);
    void RemoveWait(Wait& wait);
    std::vector<Message> m_traffic;
    Tamper m_tamper;
    bool m_online = true;
    bool m_recording = true;
};

}  // namespace kltest
