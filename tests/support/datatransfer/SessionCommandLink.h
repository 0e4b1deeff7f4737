#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace kltest
{

// Joins session endpoints of one process as a session's command channel
// would: every command a pseudo socket sends (through the installed IPC
// endpoint, addressed to the interface) is queued and delivered on one
// delivery thread, in order, to the handler of the socket that sent it
// (parameter 252). Stream registrations (meeting command 1, class 6) are
// answered at once with a new stream identifier. A handler may send again;
// its commands are queued behind the current one.
//
// The commands of one chosen stream can be shaped as a network would: some
// dropped, pairs swapped, each delayed. The policy is deterministic (every
// Nth, or a PRNG of a given seed) so that a failing run can be repeated;
// without a policy the link delivers as before.
class SessionCommandLink
{
public:
    using Handler = std::function<void(const std::shared_ptr<klhelper::BCommand>&)>;

    SessionCommandLink()
    {
        // Senders may hold the endpoint longer than the link (a
        // transmitter thread still finishing): they reach the link only
        // through the gate, which the destructor closes and drains.
        m_endpoint->SetLocalHandler(
            [gate = m_gate](const klhelper::BCommand& command)
            {
                SessionCommandLink* link = nullptr;
                {
                    std::lock_guard<std::mutex> lock(gate->mutex);
                    link = gate->link;
                    if (!link)
                    {
                        return;
                    }
                    ++gate->inFlight;
                }
                link->Queue(command);
                std::lock_guard<std::mutex> lock(gate->mutex);
                --gate->inFlight;
                gate->drained.notify_all();
            });
        {
            std::lock_guard<std::mutex> lock(m_gate->mutex);
            m_gate->link = this;
        }
        m_thread = std::thread([this] { Deliver(); });
    }

    ~SessionCommandLink()
    {
        {
            std::unique_lock<std::mutex> lock(m_gate->mutex);
            m_gate->link = nullptr;
            m_gate->drained.wait(lock, [this] { return m_gate->inFlight == 0; });
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    SessionCommandLink(const SessionCommandLink&) = delete;
    SessionCommandLink& operator=(const SessionCommandLink&) = delete;

    // What the socket with `socketId` sends goes to `handler` (the other
    // side's command processing).
    void Route(std::uint32_t socketId, Handler handler)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_routes[socketId] = std::move(handler);
    }

    // Hears every stream registration (its parameter 252, which the
    // participant manager fills with the session's ID, and the new stream's
    // ID) before it is answered, so that a test can tell the
    // participant managers of the stream as the network side would.
    using RegistrationObserver =
        std::function<void(std::uint32_t sessionId, std::uint32_t streamId)>;
    void ObserveRegistrations(RegistrationObserver observer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_observer = std::move(observer);
    }

    // As ObserveRegistrations, with the registered stream's type
    // (registration parameter 100).
    using TypedRegistrationObserver = std::function<void(
        std::uint32_t sessionId, std::uint32_t streamId, std::uint32_t streamType)>;
    void ObserveTypedRegistrations(TypedRegistrationObserver observer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_typedObserver = std::move(observer);
    }

    // Answers a delivered command that waits for one (it has a command ID),
    // as the other side's acknowledgement of the chunk or transmission in
    // its parameter 2.
    void Acknowledge(const klhelper::BCommand& command)
    {
        if (!command.HasParam(klhelper::BCommand::kParamCommandId))
        {
            return;
        }
        klhelper::BCommand answer(command.GetCommandType(), 4, nullptr);
        answer.AddParamUInt(klhelper::BCommand::kParamRequestId,
                            command.GetParamUInt(klhelper::BCommand::kParamCommandId).second);
        answer.AddParamUInt(3, command.GetParamUInt(2).second);
        answer.AddParamUInt(4, 0);
        m_endpoint->Answer(answer);
    }

    // Waits until every queued command has been delivered.
    bool WaitIdle(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(
            lock, limit, [this] { return m_queue.empty() && m_delayed.empty() && !m_busy; });
    }

    // Every command sent so far (copies, in order).
    std::vector<klhelper::BCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }

    // What a shaping policy does with the commands it selects, in this
    // order: drops some, swaps each pair (the first is held until the
    // second arrives; a held one goes with the next selected command or
    // when the policy is replaced), then delays each by `delay` plus up to
    // `jitter` (which reorders them).
    struct ShapingPolicy
    {
        // Which commands: the stream's ID in parameter 246 (V3 meeting
        // streams), else the routing value in parameter 245 (a session's
        // implicit streams).
        std::optional<std::uint32_t> streamId;
        std::optional<std::uint32_t> routing;
        // Drops the Nth, 2Nth ... selected command (0: none).
        std::uint32_t dropEvery = 0;
        // Drops each selected command with this chance in percent, drawn
        // from a PRNG of `seed`.
        std::uint32_t dropPercent = 0;
        std::uint32_t seed = 1;
        bool swapPairs = false;
        std::chrono::milliseconds delay{0};
        std::chrono::milliseconds jitter{0};
    };
    static ShapingPolicy OnStream(std::uint32_t streamId)
    {
        ShapingPolicy policy;
        policy.streamId = streamId;
        return policy;
    }
    static ShapingPolicy OnRouting(std::uint32_t routing)
    {
        ShapingPolicy policy;
        policy.routing = routing;
        return policy;
    }

    // Replaces the policy (none: deliver everything at once, in order); a
    // command held for a swap is queued first.
    void Shape(std::optional<ShapingPolicy> policy)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_held)
            {
                m_queue.push_back(std::move(m_held));
            }
            m_policy = std::move(policy);
            m_selected = 0;
            m_random.seed(m_policy ? m_policy->seed : 1);
        }
        m_changed.notify_all();
    }
    // Selected commands dropped so far.
    std::uint32_t Dropped() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }

    // Registrations from the session `sessionId` are answered as the
    // meeting network answers them, with the registering participant in
    // parameter 1.
    void SetRegistrant(std::uint32_t sessionId, const klhelper::ParticipantIdentifier& participant)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_registrants[sessionId] = participant;
    }

    std::uint32_t LastStreamId() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nextStream - 1;
    }

    const std::shared_ptr<FakeIpcEndpoint>& Endpoint() const { return m_endpoint; }

private:
    static constexpr std::uint32_t kFirstStream = 77;

    void Queue(const klhelper::BCommand& command)
    {
        const bool registration =
            command.GetCommandType() == 1 && command.GetParamUChar(254).second == 6;
        std::uint32_t streamId = 0;
        RegistrationObserver observer;
        TypedRegistrationObserver typedObserver;
        std::optional<klhelper::ParticipantIdentifier> registrant;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(command);
            if (registration)
            {
                streamId = m_nextStream++;
                observer = m_observer;
                typedObserver = m_typedObserver;
                const auto known = m_registrants.find(command.GetParamUInt(252).second);
                if (known != m_registrants.end())
                {
                    registrant = known->second;
                }
            }
            else
            {
                Admit(std::make_shared<klhelper::BCommand>(command));
            }
        }
        if (registration)
        {
            if (observer)
            {
                observer(command.GetParamUInt(252).second, streamId);
            }
            if (typedObserver)
            {
                typedObserver(command.GetParamUInt(252).second, streamId,
                              command.GetParamUInt(100).second);
            }
            klhelper::BCommand answer(1, 6, nullptr);
            answer.AddParamUInt(klhelper::BCommand::kParamRequestId,
                                command.GetParamUInt(klhelper::BCommand::kParamCommandId).second);
            answer.AddParamUInt(3, streamId);
            answer.AddParamUInt(4, 0);
            if (registrant)
            {
                answer.AddParam(1, klhelper::SerializeParticipantIdentifier(*registrant));
            }
            m_endpoint->Answer(answer);
            return;
        }
        m_changed.notify_all();
    }

    using Clock = std::chrono::steady_clock;

    bool Selects(const klhelper::BCommand& command) const
    {
        if (!m_policy)
        {
            return false;
        }
        if (m_policy->streamId)
        {
            const auto stream = command.GetParamUInt(klhelper::BCommand::kParamStreamType);
            return stream.first != 0 && stream.second == *m_policy->streamId;
        }
        if (m_policy->routing)
        {
            const auto routing = command.GetParamUInt(klhelper::BCommand::kParamRouting);
            return routing.first != 0 && routing.second == *m_policy->routing;
        }
        return false;
    }

    // Queues a sent command, shaped when the policy selects it. Under the
    // mutex.
    void Admit(std::shared_ptr<klhelper::BCommand> command)
    {
        if (!Selects(*command))
        {
            m_queue.push_back(std::move(command));
            return;
        }
        const ShapingPolicy& policy = *m_policy;
        ++m_selected;
        const bool everyNth = policy.dropEvery != 0 && m_selected % policy.dropEvery == 0;
        const bool drawn = policy.dropPercent != 0 && std::uniform_int_distribution<std::uint32_t>(
                                                          0, 99)(m_random) < policy.dropPercent;
        if (everyNth || drawn)
        {
            ++m_dropped;
            return;
        }
        std::vector<std::shared_ptr<klhelper::BCommand>> out;
        if (policy.swapPairs && !m_held)
        {
            m_held = std::move(command);
            return;
        }
        out.push_back(std::move(command));
        if (m_held)
        {
            out.push_back(std::move(m_held));
        }
        for (auto& next : out)
        {
            if (policy.delay.count() == 0 && policy.jitter.count() == 0)
            {
                m_queue.push_back(std::move(next));
                continue;
            }
            auto delay = policy.delay;
            if (policy.jitter.count() > 0)
            {
                delay += std::chrono::milliseconds(std::uniform_int_distribution<std::int64_t>(
                    0, policy.jitter.count())(m_random));
            }
            m_delayed.emplace(Clock::now() + delay, std::move(next));
        }
    }

    // The next command due, or null. Under the mutex.
    std::shared_ptr<klhelper::BCommand> TakeDue()
    {
        if (!m_delayed.empty() && m_delayed.begin()->first <= Clock::now())
        {
            auto command = std::move(m_delayed.begin()->second);
            m_delayed.erase(m_delayed.begin());
            return command;
        }
        if (!m_queue.empty())
        {
            auto command = std::move(m_queue.front());
            m_queue.pop_front();
            return command;
        }
        return nullptr;
    }

    void Deliver()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            std::shared_ptr<klhelper::BCommand> command;
            for (;;)
            {
                command = TakeDue();
                // Delayed commands still due when the link goes are lost,
                // as on a network that is torn down.
                if (command || m_stopping)
                {
                    break;
                }
                if (m_delayed.empty())
                {
                    m_changed.wait(lock);
                }
                else
                {
                    m_changed.wait_until(lock, m_delayed.begin()->first);
                }
            }
            if (!command)
            {
                return;
            }
            const auto route = m_routes.find(command->GetParamUInt(252).second);
            Handler handler = route == m_routes.end() ? Handler() : route->second;
            m_busy = true;
            lock.unlock();
            if (handler)
            {
                handler(command);
            }
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    struct Gate
    {
        std::mutex mutex;
        std::condition_variable drained;
        SessionCommandLink* link = nullptr;
        int inFlight = 0;
    };
    const std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
    std::shared_ptr<FakeIpcEndpoint> m_endpoint = std::make_shared<FakeIpcEndpoint>(1, 4);
    ScopedSessionEndpoint m_installed{m_endpoint};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_queue;
    // Shaped commands by the time they are due (equal times in the order
    // they were sent).
    std::multimap<Clock::time_point, std::shared_ptr<klhelper::BCommand>> m_delayed;
    std::optional<ShapingPolicy> m_policy;
    std::shared_ptr<klhelper::BCommand> m_held;
    std::uint32_t m_selected = 0;
    std::uint32_t m_dropped = 0;
    std::mt19937 m_random{1};
    std::map<std::uint32_t, klhelper::ParticipantIdentifier> m_registrants;
    std::vector<klhelper::BCommand> m_log;
    std::map<std::uint32_t, Handler> m_routes;
    RegistrationObserver m_observer;
    TypedRegistrationObserver m_typedObserver;
    std::uint32_t m_nextStream = kFirstStream;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace kltest
