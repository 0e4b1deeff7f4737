#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/SocketOwner.h"

namespace klhelper
{
class CProcessConnector;
}

namespace klnetwork
{

// Who may come near the IPC server before proving that it is one of the
// product's processes, and for how long. Every TCP peer is looked up at
// accept, before any of its records is read: only a socket that the kernel
// says belongs to this server's user or to root is taken. Until the digest
// exchange succeeds a connection counts against kMaxUnauthenticated, may
// send only frames of kMaxHandshakePayload bytes and must finish within
// kHandshakeTime.
//
// Refusals are logged per account: the first kLoggedRefusalsPerAccount each,
// then one line per kRefusalSummaryInterval with how many more there were
// (written with the first refusal after the interval), so that another
// account that keeps connecting cannot push the earlier lines out of the
// rotated log.
//
// Threads: any; one mutex guards the table. The expiry function runs on the
// timer source's thread without the mutex held.
class IpcAdmission
{
public:
    // The digest exchange is two small records; a local process that has
    // not finished it within this time is not going to.
    static constexpr std::chrono::milliseconds kHandshakeTime{10000};
    // The product's processes of all OS sessions link one after another;
    // this many strangers at once is already an attack.
    static constexpr std::size_t kMaxUnauthenticated = 16;
    // The handshake's records (a 16-byte challenge or digest and the link's
    // reserved parameters) are below 200 bytes.
    static constexpr std::uint32_t kMaxHandshakePayload = 1024;
    // Enough lines to tell who knocks and why; a product process that is
    // refused by mistake gives up long before.
    static constexpr std::uint32_t kLoggedRefusalsPerAccount = 5;
    // At most one summary line per account in this time, whatever the rate
    // of refusals: a log file then holds days of them.
    static constexpr std::chrono::seconds kRefusalSummaryInterval{60};

    using ConnectorPtr = std::shared_ptr<klhelper::CProcessConnector>;
    using TimerHandle = std::shared_ptr<void>;
    using TimerFactory =
        std::function<TimerHandle(std::chrono::milliseconds, std::function<void()>)>;
    // The kernel's record of the peer's socket; empty when unknown.
    using PeerOwnerFunction =
        std::function<std::optional<klplatform::SocketOwner>(const klhelper::CProcessConnector&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Without a clock, std::chrono::steady_clock's.
    IpcAdmission(PeerOwnerFunction peerOwner, TimerFactory timers, std::uint32_t ownUser,
                 Clock clock = {});
    ~IpcAdmission();
    IpcAdmission(const IpcAdmission&) = delete;
    IpcAdmission& operator=(const IpcAdmission&) = delete;

    // At accept. False (logged at warning level as above) for a peer of another user,
    // one whose owner is unknown, or one too many unauthenticated; the
    // caller then closes it. True arms the handshake timer, which calls
    // `expired` unless Authenticated or Ended came first, and lowers the
    // connector's frame limit.
    bool Admit(const ConnectorPtr& connector, std::function<void(const ConnectorPtr&)> expired);
    // The digest exchange succeeded: the timer stops, the frame limit is
    // lifted, the connection no longer counts as a stranger.
    void Authenticated(klhelper::CProcessConnector& connector);
    // The connection ended or was refused.
    void Ended(const klhelper::CProcessConnector& connector);
    // What the kernel said of the peer at accept; empty for a connection
    // that was not admitted here.
    std::optional<klplatform::SocketOwner> Owner(
        const klhelper::CProcessConnector& connector) const;
    std::size_t UnauthenticatedCount() const;

private:
    struct Entry
    {
        klplatform::SocketOwner owner;
        TimerHandle timer;
        bool authenticated = false;
    };
    // The refusals of one account (or of peers whose owner is unknown).
    struct Refusals
    {
        std::uint32_t logged = 0;
        std::uint64_t unlogged = 0;
        std::chrono::steady_clock::time_point lastSummary;
    };

    // Logs `line` or counts it against the account, as the class comment
    // says; `account` is empty for an unknown owner.
    void LogRefusal(std::optional<std::uint32_t> account, const std::wstring& line);

    const PeerOwnerFunction m_peerOwner;
    const TimerFactory m_timers;
    const std::uint32_t m_ownUser;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    std::map<const klhelper::CProcessConnector*, Entry> m_entries;
    std::size_t m_unauthenticated = 0;
    std::map<std::optional<std::uint32_t>, Refusals> m_refusals;
};

}  // namespace klnetwork
