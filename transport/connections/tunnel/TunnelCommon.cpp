#include "transport/connections/tunnel/TunnelCommon.h"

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
    return std::dynamic_pointer_cast<HttpCarrier>(connection.GetCarrier());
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
