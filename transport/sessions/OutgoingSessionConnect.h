#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/net/ProxyOptions.h"
#include "transport/connections/IConnection.h"
#include "transport/sessions/RemoteSessionFactories.h"
#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

class RemoteSession;

// A one-shot session of the keep-alive, master-connect and ping kinds: the
// connection of the port index with its new outgoing session of the type,
// connecting to host and port. The completion runs once with the result, on
// the session's strand while the session lives (else with no session).
struct OutgoingSessionConnect
{
    using Completion = std::function<void(ConnectResult, const std::shared_ptr<RemoteSession>&)>;

    std::shared_ptr<RemoteSession> session;
    std::uint64_t connectionID = 0;

    // No session (and no completion) when the port index has no connection
    // kind. Any thread.
    static OutgoingSessionConnect Start(IConnection::PortIndex portIndex, SessionType type,
                                        const RemoteSessionFactories& factories,
                                        const std::string& host, std::uint16_t port,
                                        const std::optional<klhelper::ProxyOptions>& proxy,
                                        std::uint32_t timeoutSeconds, Completion completion);
};

}  // namespace klasiolib
