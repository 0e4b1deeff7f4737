#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/net/ProxyOptions.h"
#include "transport/http/HttpParameters.h"

namespace klasiolib
{

class Carrier;
class HttpCarrier;
class IConnection;

// What the tunnel connections share beyond the wire.

// The HTTP client of a tunnel connection: 10 s and 60 s retry delays (never
// used: no retry window), a 15-second transfer limit, no redirects, the
// caller's connect time-out, one GET and one POST at a time, peer
// verification on, and the proxy if any.
HttpClientParameters TunnelClientParameters(const std::optional<klhelper::ProxyOptions>& proxy,
                                            std::uint32_t connectTimeoutSeconds);

// The connection's carrier when it is an HTTP carrier; any thread.
std::shared_ptr<HttpCarrier> HttpCarrierOf(const IConnection& connection);

// Whether a tunnel connection may be bound to the carrier: none, or an HTTP
// carrier; anything else is logged and refused.
bool AcceptsHttpCarrier(std::uint64_t connectionID, const std::shared_ptr<Carrier>& carrier);

}  // namespace klasiolib
