/*
 * Keeps one entry per admitted connection, keyed by the connector's address, from Admit until
 * Ended, with Authenticated changing its state in between. m_unauthenticated equals the number of
 * entries whose flag is still false, so each change of an entry adjusts it under the same mutex.
 * The owner lookup, the timer factory and the log are called without that mutex, which is why
 * Admit takes it twice and looks its entry up again.
 */
#include "network/ipc/IpcAdmission.h"

#include "core/io/CProcessConnector.h"
#include "core/io/CTcpProcessConnector.h"
#include "core/logging/Logging.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

// Only a TCP connector has this limit; for other kinds the call does nothing.
void SetFrameLimit(klhelper::CProcessConnector& connector, std::uint32_t length)
{
    if (auto* tcp = dynamic_cast<klhelper::CTcpProcessConnector*>(&connector))
    {
        tcp->SetMaxPayloadLength(length);
    }
}

}  // namespace

IpcAdmission::IpcAdmission(PeerOwnerFunction peerOwner, TimerFactory timers, std::uint32_t ownUser,
                           Clock clock)
    : m_peerOwner(std::move(peerOwner)),
      m_timers(std::move(timers)),
      m_ownUser(ownUser),
      m_clock(clock ? std::move(clock) : Clock(&std::chrono::steady_clock::now))
{
}

IpcAdmission::~IpcAdmission() = default;

bool IpcAdmission::Admit(const ConnectorPtr& connector,
                         std::function<void(const ConnectorPtr&)> expired)
{
    // Asked before the connection is counted or read: a peer of another
    // user must not get as far as holding one of the stranger places.
    const std::optional<klplatform::SocketOwner> owner = m_peerOwner(*connector);
    if (!owner)
    {
        LogRefusal(std::nullopt,
                   L"CInterProcessNetwork: connection refused, the kernel names no owner of the "
                   L"peer");
        return false;
    }
    // With m_ownUser at 1000, peers of user 1000 and of root (0) pass, and one of user 1001 is
    // refused.
    if (owner->uid != m_ownUser && owner->uid != 0)
    {
        LogRefusal(owner->uid, (LogFormat(L"CInterProcessNetwork: connection of user %1% refused, "
                                          L"only user %2% and root may link") %
                                owner->uid % m_ownUser)
                                   .Str());
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With 16 connections in the handshake the 17th is refused. Authenticated ones do not
        // count.
        if (m_unauthenticated >= kMaxUnauthenticated)
        {
            const std::size_t waiting = m_unauthenticated;
            // LogRefusal locks the same mutex, which is not recursive, so it must be released
            // first.
            lock.unlock();
            LogRefusal(owner->uid, (LogFormat(L"CInterProcessNetwork: connection of user %1% "
                                              L"refused, %2% connections are still in the "
                                              L"handshake") %
                                    owner->uid % waiting)
                                       .Str());
            return false;
        }
        // A connector freed without Ended may have left its address behind.
        const auto stale = m_entries.find(connector.get());
        if (stale != m_entries.end())
        {
            // A leftover that never authenticated still holds a place. It is given back before the
            // new connection is counted; otherwise the place would be lost for good.
            m_unauthenticated -= stale->second.authenticated ? 0 : 1;
            m_entries.erase(stale);
        }
        ++m_unauthenticated;
        m_entries[connector.get()] = Entry{*owner, nullptr, false};
    }
    SetFrameLimit(*connector, kMaxHandshakePayload);
    // The timer holds the connector weakly, so a pending timeout does not keep a finished
    // connection alive.
    const std::weak_ptr<klhelper::CProcessConnector> weak = connector;
    TimerHandle timer = m_timers(kHandshakeTime,
                                 [weak, expired = std::move(expired)]
                                 {
                                     if (const auto late = weak.lock())
                                     {
                                         expired(late);
                                     }
                                 });
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(connector.get());
    // The mutex was free while the timer was made, so the connection may have authenticated or
    // ended by now. The handle is then not stored, and its release on return stops the timer.
    if (found != m_entries.end() && !found->second.authenticated)
    {
        found->second.timer = std::move(timer);
    }
    return true;
}

void IpcAdmission::LogRefusal(std::optional<std::uint32_t> account, const std::wstring& line)
{
    std::uint64_t summarised = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Refusals& refusals = m_refusals[account];
        const auto now = m_clock();
        // With 5 lines and 60 seconds, refusals 1 to 5 are logged. A sixth, 10 seconds after the
        // fifth, is only counted; a seventh at 70 seconds writes a summary of 2, itself included,
        // and starts a new interval.
        if (refusals.logged < kLoggedRefusalsPerAccount)
        {
            ++refusals.logged;
            // The interval of the first summary starts with the last line.
            refusals.lastSummary = now;
        }
        else
        {
            ++refusals.unlogged;
            if (now - refusals.lastSummary < kRefusalSummaryInterval)
            {
                return;
            }
            summarised = refusals.unlogged;
            refusals.unlogged = 0;
            refusals.lastSummary = now;
        }
    }
    // A summary covers at least the present refusal, so 0 can only mean that this one is logged in
    // full.
    if (summarised == 0)
    {
        Log(line, klhelper::LogLevelWarning);
        return;
    }
    const std::wstring who =
        account ? L"user " + std::to_wstring(*account) : std::wstring(L"peers of no known owner");
    Log(LogFormat(L"CInterProcessNetwork: %1% more connections of %2% refused since the last "
                  L"line about them, the last: %3%") %
            summarised % who % line,
        klhelper::LogLevelWarning);
}

void IpcAdmission::Authenticated(klhelper::CProcessConnector& connector)
{
    TimerHandle timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(&connector);
        // A repeated call, or one for an unknown connector, must not lower the count again.
        if (found == m_entries.end() || found->second.authenticated)
        {
            return;
        }
        found->second.authenticated = true;
        // Moved out so that the handle is released after the mutex, as releasing it runs the timer
        // source's code.
        timer = std::move(found->second.timer);
        --m_unauthenticated;
    }
    SetFrameLimit(connector, klhelper::IpcFrame::kMaxPayloadLength);
}

void IpcAdmission::Ended(const klhelper::CProcessConnector& connector)
{
    TimerHandle timer;  // released outside the lock
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(&connector);
    // Nothing to undo for a connector that was refused or has already ended.
    if (found == m_entries.end())
    {
        return;
    }
    // Authenticated has already given back the place of an authenticated connection.
    if (!found->second.authenticated)
    {
        --m_unauthenticated;
    }
    timer = std::move(found->second.timer);
    m_entries.erase(found);
}

std::optional<klplatform::SocketOwner> IpcAdmission::Owner(
    const klhelper::CProcessConnector& connector) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(&connector);
    if (found == m_entries.end())
    {
        return std::nullopt;
    }
    return found->second.owner;
}

std::size_t IpcAdmission::UnauthenticatedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unauthenticated;
}

}  // namespace klnetwork
