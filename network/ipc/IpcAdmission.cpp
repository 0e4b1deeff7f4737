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

void SetFrameLimit(klhelper::CProcessConnector& connector, std::uint32_t length)
{
    if (auto* tcp = dynamic_cast<klhelper::CTcpProcessConnector*>(&connector))
    {
        tcp->SetMaxPayloadLength(length);
    }
}

}  // namespace

IpcAdmission::IpcAdmission(PeerOwnerFunction peerOwner, TimerFactory timers, std::uint32_t ownUser)
    : m_peerOwner(std::move(peerOwner)), m_timers(std::move(timers)), m_ownUser(ownUser)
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
        Log(L"CInterProcessNetwork: connection refused, the kernel names no owner of the peer",
            klhelper::LogLevelWarning);
        return false;
    }
    if (owner->uid != m_ownUser && owner->uid != 0)
    {
        Log(LogFormat(L"CInterProcessNetwork: connection of user %1% refused, only user %2% and "
                      L"root may link") %
                owner->uid % m_ownUser,
            klhelper::LogLevelWarning);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unauthenticated >= kMaxUnauthenticated)
        {
            Log(LogFormat(L"CInterProcessNetwork: connection of user %1% refused, %2% "
                          L"connections are still in the handshake") %
                    owner->uid % m_unauthenticated,
                klhelper::LogLevelWarning);
            return false;
        }
        // A connector freed without Ended may have left its address behind.
        const auto stale = m_entries.find(connector.get());
        if (stale != m_entries.end())
        {
            m_unauthenticated -= stale->second.authenticated ? 0 : 1;
            m_entries.erase(stale);
        }
        ++m_unauthenticated;
        m_entries[connector.get()] = Entry{*owner, nullptr, false};
    }
    SetFrameLimit(*connector, kMaxHandshakePayload);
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
    if (found != m_entries.end() && !found->second.authenticated)
    {
        found->second.timer = std::move(timer);
    }
    return true;
}

void IpcAdmission::Authenticated(klhelper::CProcessConnector& connector)
{
    TimerHandle timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_entries.find(&connector);
        if (found == m_entries.end() || found->second.authenticated)
        {
            return;
        }
        found->second.authenticated = true;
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
    if (found == m_entries.end())
    {
        return;
    }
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
