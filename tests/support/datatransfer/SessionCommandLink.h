#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
        return m_changed.wait_for(lock, limit, [this] { return m_queue.empty() && !m_busy; });
    }

    // Every command sent so far (copies, in order).
    std::vector<klhelper::BCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.push_back(command);
            if (registration)
            {
                streamId = m_nextStream++;
                observer = m_observer;
                typedObserver = m_typedObserver;
            }
            else
            {
                m_queue.push_back(std::make_shared<klhelper::BCommand>(command));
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
            m_endpoint->Answer(answer);
            return;
        }
        m_changed.notify_all();
    }

    void Deliver()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
            {
                return;
            }
            const auto command = m_queue.front();
            m_queue.pop_front();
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
