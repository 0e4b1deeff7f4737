/*
 * Replaces a live channel with in-memory state: pushed commands wait in a queue that Receive
 * drains in order, and successful sends are appended to a record the test can inspect. One mutex
 * guards the queue, the record, the failure setting and the closed state, and a condition variable
 * wakes a blocked Receive when a command arrives or Close is called. Closing is final, as nothing
 * resets the flag. Most of the remaining overrides return constants or do nothing.
 */
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "session/channel/CGeneralSocket.h"

namespace kltest
{

// A session channel for login tests: the test pushes the partner's commands
// and reads what the code under test sent; the Nth send can be made to fail.
// Receive blocks until a command is pushed or the socket closes. Any thread.
class ScriptedSocket : public klshared::CGeneralSocket
{
public:
    explicit ScriptedSocket(std::uint32_t socketID = 1) : m_socketID(socketID) {}

    void Push(const klhelper::BCommand& command)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_incoming.push_back(std::make_shared<klhelper::BCommand>(command));
        }
        // Notified after the lock is released, so that a woken receiver does not at once block on
        // the mutex.
        m_condition.notify_all();
    }
    // Sends from this index on fail (counting from 0); -1 never.
    void FailSendsFrom(int index)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failFrom = index;
    }
    std::vector<klhelper::BCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    std::size_t SentCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent.size();
    }
    std::uint32_t LastFlags() const { return m_lastFlags; }
    std::uint32_t LastMask() const { return m_lastMask; }

    int Receive(std::shared_ptr<klhelper::BCommand>& out, bool wait) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (wait)
        {
            // The predicate is tested before sleeping and after each wake-up, so a command pushed
            // earlier is not missed and a spurious wake-up goes back to waiting.
            m_condition.wait(lock, [this] { return !m_incoming.empty() || m_closed; });
        }
        // The queue is looked at before the closed flag: commands still queued at Close are
        // delivered first, and only then does ReceiveClosed come back. With an empty queue, out
        // keeps its old value.
        if (!m_incoming.empty())
        {
            out = m_incoming.front();
            m_incoming.pop_front();
            return ReceiveCommand;
        }
        return m_closed ? ReceiveClosed : ReceiveNothing;
    }
    bool Send(klhelper::BCommand& command, std::uint32_t flags, std::uint32_t mask,
              ResponseCallback, std::uint32_t) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Refused attempts count too: after FailSendsFrom(2), attempts 0 and 1 pass and later ones
        // fail.
        const int index = m_attempts++;
        if (m_closed || (m_failFrom >= 0 && index >= m_failFrom))
        {
            return false;
        }
        // Reached only by successful sends, so a refused one leaves the last flags and mask and
        // the record unchanged.
        m_lastFlags = flags;
        m_lastMask = mask;
        m_sent.push_back(command);
        return true;
    }
    bool Close(bool handover) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            // A repeated Close also succeeds and overwrites the earlier handover flag.
            m_handover = handover;
        }
        m_condition.notify_all();
        return true;
    }
    void SetEnabled(bool) override {}
    bool IsEnabled() const override { return true; }
    std::uint32_t GetSocketID() const override { return m_socketID; }
    bool GetHandoverFlag() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handover;
    }
    std::wstring GetName() const override { return L"scripted"; }
    void SetStartTime(std::uint32_t) override {}
    std::uint32_t GetStartTime() const override { return 0; }
    bool IsClosed() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }
    void SetSessionFlag(bool flag) override { m_sessionFlag = flag; }
    bool GetSessionFlag() const override { return m_sessionFlag; }
    void SetSessionValue(std::uint32_t, std::int64_t) override {}
    void SetSessionText(std::uint32_t, const std::wstring&) override {}
    // Drops the handler and returns an empty connection; pushed commands are handed out through
    // Receive alone.
    boost::signals2::connection ConnectCommandHandler(CommandHandler, std::weak_ptr<void>) override
    {
        return {};
    }
    boost::signals2::connection ConnectNotify(NotifyCallback, std::weak_ptr<void>) override
    {
        return {};
    }

private:
    const std::uint32_t m_socketID;
    // Mutable so that const readers such as Sent and IsClosed can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_incoming;
    std::vector<klhelper::BCommand> m_sent;
    int m_failFrom = -1;
    int m_attempts = 0;
    bool m_closed = false;
    bool m_handover = false;
    std::uint32_t m_lastFlags = 0;
    std::uint32_t m_lastMask = 0;
    bool m_sessionFlag = false;
};

}  // namespace kltest
