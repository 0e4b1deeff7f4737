#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "transport/base/TransportTimer.h"
#include "transport/connections/IConnection.h"

namespace klasiolib
{

class Carrier;

// The reconnect bookkeeping of a TCP carrier. On the client side it paces and
// limits the attempts to replace a lost connection (waits 0, 1, 4, 5, 5, …
// seconds; at most 23 attempts until a reconnect succeeds), creates each new
// connection and reports a successful connect; on the server side it counts
// the completed reconnects.
//
// Threads: every entry point on the carrier's strand, where the retry timer
// completes too. The timer's handler holds the carrier.
class CarrierReconnectLogic
{
public:
    using Completion = std::function<void()>;

    static constexpr std::uint32_t kMaxAttemptIndex = 22;
    static constexpr std::uint32_t kMaxDelaySeconds = 5;
    static constexpr std::uint32_t kConnectTimeoutSeconds = 5;

    explicit CarrierReconnectLogic(klhelper::IOStrand& carrierStrand);

    // False when no attempt is made (the caller ends the carrier).
    bool StartReconnectAsClient(const std::shared_ptr<Carrier>& carrier, const std::string& host,
                                std::uint16_t port, IConnection::PortKind portKind,
                                IConnection::PortIndex portIndex, Completion completion,
                                std::optional<klhelper::ProxyOptions> proxy);
    void HandleReconnectClient();
    void HandleReconnectServerInternal(std::uint32_t ackNumber, std::uint64_t sessionNumber);
    void SetReconnecting() { m_Reconnecting = true; }
    bool IsReconnecting() const { return m_Reconnecting; }
    std::uint32_t GetTotalReconnectCount() const { return m_TotalReconnectCount; }
    std::uint32_t GetAttemptCount() const { return m_AttemptCount; }
    void CancelRetry();

private:
    void StartReconnectAsClientInternal(const std::shared_ptr<Carrier>& carrier,
                                        const std::string& host, std::uint16_t port,
                                        IConnection::PortKind portKind,
                                        IConnection::PortIndex portIndex,
                                        const Completion& completion,
                                        const std::optional<klhelper::ProxyOptions>& proxy);

    std::uint32_t m_AttemptCount = 0;
    std::uint32_t m_TotalReconnectCount = 0;
    bool m_Reconnecting = false;
    TransportTimer m_RetryTimer;
};

}  // namespace klasiolib
