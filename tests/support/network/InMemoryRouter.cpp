/*
 * Carries commands and replies between simulated machines through one queue, without threads or
 * sockets. Send registers a wait with a time-out and queues the command; Pump hands it to the
 * receiver attached to the destination, and completing the acknowledgement queues the reply, which
 * Pump then matches to the wait. Each wait is answered at most once, by a reply or by the manual
 * timer, whichever comes first. The tamper hook sees commands and replies before they are
 * recorded, so the traffic shows them as changed and leaves out dropped ones.
 */
#include "tests/support/network/InMemoryRouter.h"

#include "core/errors/RCommandErrorCategory.h"
#include "tests/support/network/ManualChannelTimers.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RCmdAckMap.h"

namespace kltest
{

// One originator's wait for its reply: answered once, by the reply or by
// the time-out.
struct InMemoryRouter::Wait
{
    klnetwork::IKeepAliveRouterPath::AckHandler handler;
    std::shared_ptr<klencrypt::SecureChannelTimers::ScheduledCall> timeout;
    bool answered = false;
    std::size_t place = 0;  // in the router's waits
};

// Holds a plain reference, so the router must outlive every path it created.
class InMemoryRouter::Path : public klnetwork::IKeepAliveRouterPath
{
public:
    explicit Path(InMemoryRouter& router) : m_router(router) {}

    bool SendRouterCommand(std::uint32_t destination, std::uint32_t sender,
                           const klhelper::BCommand& command, AckHandler&& handler,
                           std::chrono::seconds replyTimeout) override
    {
        return m_router.Send(destination, sender, command, std::move(handler), replyTimeout);
    }

private:
    InMemoryRouter& m_router;
};

InMemoryRouter::InMemoryRouter(std::shared_ptr<ManualChannelTimers> timers)
    : m_timers(std::move(timers))
{
}

InMemoryRouter::~InMemoryRouter() = default;

void InMemoryRouter::Attach(const std::vector<std::uint32_t>& ids, Receiver receiver)
{
    for (const std::uint32_t id : ids)
    {
        // Each ID gets its own copy of the receiver; attaching an ID again replaces the earlier
        // one.
        m_receivers[id] = receiver;
    }
}

void InMemoryRouter::Detach(const std::vector<std::uint32_t>& ids)
{
    for (const std::uint32_t id : ids)
    {
        m_receivers.erase(id);
    }
}

std::shared_ptr<klnetwork::IKeepAliveRouterPath> InMemoryRouter::CreatePath()
{
    return std::make_shared<Path>(*this);
}

// Nothing is delivered here: the receiver runs only in a later Pump. The time-out starts at
// queuing, so time spent in the queue counts.
bool InMemoryRouter::Send(std::uint32_t destination, std::uint32_t sender,
                          const klhelper::BCommand& command,
                          klnetwork::IKeepAliveRouterPath::AckHandler&& handler,
                          std::chrono::seconds timeout)
{
    if (!m_online)
    {
        return false;
    }
    auto wait = std::make_shared<Wait>();
    wait->handler = std::move(handler);
    // The wait owns its timer, so the timer's callback holds it weakly; a shared pointer could
    // make the two keep each other alive.
    std::weak_ptr<Wait> weakWait = wait;
    wait->timeout =
        m_timers->Schedule(timeout,
                           [this, weakWait](bool expired)
                           {
                               const auto current = weakWait.lock();
                               if (expired && current && !current->answered)
                               {
                                   // Marked before the handler runs, so a reply still in the queue
                                   // is ignored afterwards. The local pointer keeps the wait alive
                                   // once RemoveWait drops the router's own.
                                   current->answered = true;
                                   RemoveWait(*current);
                                   if (current->handler)
                                   {
                                       current->handler(klrcmd::make_error_code(klrcmd::Timeout),
                                                        klhelper::BCommand());
                                   }
                               }
                           });
    // The router's list keeps the wait alive between delivery and reply, since a queued reply
    // refers to it only weakly.
    AddWait(wait);
    Queued& queued = m_queue.emplace_back();
    queued.message.from = sender;
    queued.message.to = destination;
    queued.message.command = command;
    queued.wait = std::move(wait);
    return true;
}

void InMemoryRouter::Deliver(Message message, const std::shared_ptr<Wait>& wait)
{
    if (m_tamper && !m_tamper(message))
    {
        return;  // dropped: the originator's time-out answers
    }
    if (m_recording)
    {
        m_traffic.push_back(message);
    }
    // Looked up after the tamper hook, so a changed destination reroutes the command.
    const auto receiver = m_receivers.find(message.to);
    if (receiver == m_receivers.end())
    {
        // This answer skips the queue and reaches the originator within the same delivery.
        Answer(wait, 3, klhelper::ByteArrayTuple(), message.to, message.from);
        return;
    }
    const std::uint32_t from = message.to;
    const std::uint32_t to = message.from;
    std::weak_ptr<Wait> weakWait = wait;
    // Completion only queues the reply, whether it happens inside the receiver or later, so the
    // originator's handler never runs within the receiver's call. The ends are swapped: a command
    // from 5 to 9 gives a reply from 9 to 5.
    auto ack = klhelper::CRCmdAck::Create(
        [this, weakWait, from, to](klhelper::CRCmdAck::TContent& content)
        {
            Queued& queued = m_queue.emplace_back();
            queued.message.kind = Message::Kind::Reply;
            queued.message.from = from;
            queued.message.to = to;
            queued.message.ackResult = content.ackResult;
            queued.message.replyBytes = content.payload;
            queued.answers = weakWait;
        });
    receiver->second(message.command, message.to, message.from, ack);
}

void InMemoryRouter::Answer(const std::shared_ptr<Wait>& wait, std::uint32_t ackResult,
                            const klhelper::ByteArrayTuple& reply, std::uint32_t from,
                            std::uint32_t to)
{
    // A wait already answered by its time-out takes no second answer.
    if (!wait || wait->answered)
    {
        return;
    }
    Message message;
    message.kind = Message::Kind::Reply;
    message.from = from;
    message.to = to;
    message.ackResult = ackResult;
    message.replyBytes = reply;
    // Parsed only for those who look at it; a reply nobody may have changed
    // goes on as the bytes it came as.
    if (m_tamper || m_recording)
    {
        message.command = klhelper::BCommand::FromBuffer(reply);
    }
    if (m_tamper && !m_tamper(message))
    {
        return;  // the reply is lost: the time-out answers
    }
    if (m_recording)
    {
        m_traffic.push_back(message);
    }
    // Set only after the tamper hook let the reply pass; a dropped reply leaves the wait open for
    // its timer.
    wait->answered = true;
    const std::shared_ptr<Wait> keep = wait;
    RemoveWait(*keep);
    keep->timeout.reset();
    // With a tamper hook set, the parsed command is serialized again so that changes to it reach
    // the originator. If its type is 0, the reply bytes are passed on instead.
    klrcmd::AckWrapper(wait->handler, message.ackResult, from,
                       m_tamper && message.command.GetCommandType() != 0
                           ? message.command.Serialize()
                           : message.replyBytes);
}

void InMemoryRouter::AddWait(const std::shared_ptr<Wait>& wait)
{
    wait->place = m_waits.size();
    m_waits.push_back(wait);
}

void InMemoryRouter::RemoveWait(Wait& wait)
{
    // The last one takes its place.
    const std::size_t place = wait.place;
    // The stored place may be out of date for a wait already removed, so the pointer is compared
    // before anything is taken out.
    if (place >= m_waits.size() || m_waits[place].get() != &wait)
    {
        return;
    }
    // Removing B from A, B, C, D moves D to place 1 and shortens the list to A, D, C, without
    // shifting the others. If the wait is itself the last, only the pop is needed.
    if (place + 1 != m_waits.size())
    {
        m_waits[place] = std::move(m_waits.back());
        m_waits[place]->place = place;
    }
    m_waits.pop_back();
}

void InMemoryRouter::Redeliver(const Message& message)
{
    Redeliver(message, nullptr);
}

void InMemoryRouter::Redeliver(const Message& message,
                               klnetwork::IKeepAliveRouterPath::AckHandler handler)
{
    // Goes through Send like a new command: it needs the router online, passes the tamper hook
    // again and times out after 12 seconds.
    Send(message.to, message.from, message.command, std::move(handler), std::chrono::seconds(12));
}

std::size_t InMemoryRouter::Pump()
{
    std::size_t delivered = 0;
    while (!m_queue.empty())
    {
        // Taken out of the queue before delivery, because receivers and handlers may queue more
        // messages meanwhile.
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        if (next.message.kind == Message::Kind::Command)
        {
            Deliver(std::move(next.message), next.wait);
        }
        else if (const auto current = next.answers.lock())
        {
            Answer(current, next.message.ackResult, next.message.replyBytes, next.message.from,
                   next.message.to);
        }
        // Counts dropped messages and replies whose wait is gone as well. A command acknowledged
        // at once counts as two: itself and its reply.
        ++delivered;
    }
    return delivered;
}

}  // namespace kltest
