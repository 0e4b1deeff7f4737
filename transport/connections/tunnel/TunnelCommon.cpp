#include "transport/connections/tunnel/TunnelCommon.h"

#include <utility>

#include "core/logging/Logging.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/IConnection.h"

namespace klasiolib
{

HttpClientParameters TunnelClientParameters(const std::optional<klhelper::ProxyOptions>& proxy,
                                            std::uint32_t connectTimeoutSeconds)
{
    HttpClientParameters parameters = ServiceClientParameters();
    parameters.timeout = boost::posix_time::seconds(15);
    parameters.connectTimeout = boost::posix_time::seconds(connectTimeoutSeconds);
    parameters.proxy = proxy;
    return parameters;
}

std::shared_ptr<HttpCarrier> HttpCarrierOf(const IConnection& connection)
{
    // Only an HttpCarrier is of Type_Http (its GetType is final): the type
    // tells without a dynamic cast, which costs a few hundred instructions
    // for every block of bytes the tunnel reads or writes.
    std::shared_ptr<Carrier> carrier = connection.GetCarrier();
    if (!carrier || carrier->GetType() != Carrier::Type_Http)
    {
        return nullptr;
    }
    return std::static_pointer_cast<HttpCarrier>(std::move(carrier));
}

bool AcceptsHttpCarrier(std::uint64_t connectionID, const std::shared_ptr<Carrier>& carrier)
{
    if (!carrier || carrier->GetType() == Carrier::Type_Http)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CHttpConnection[%1%]::CheckCarrierType(): Wrong type %2%") %
                      connectionID % carrier->GetType(),
                  klhelper::LogLevelCritical);
    return false;
}

}  // namespace klasiolib
