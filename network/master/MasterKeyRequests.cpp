#include "network/master/MasterKeyRequests.h"

#include <utility>

#include "network/master/CMasterConnectorAsio.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{

namespace
{
CMasterConnectorAsio::GetKeyHandler ToChannel(IMasterKeyRequests::Handler handler)
{
    return [handler = std::move(handler)](const CMasterConnectorAsio::GetKeyResponse& answer)
    {
        MasterKeyResponse response;
        response.status = answer.result;
        if (answer.key)
        {
            response.key = klhelper::ByteArrayTuple::Copy(
                answer.key->data(), static_cast<std::uint32_t>(answer.key->size()));
        }
        if (handler)
        {
            handler(response);
        }
    };
}
}  // namespace

MasterKeyRequests::MasterKeyRequests(RouteSource route) : m_route(std::move(route)) {}

MasterRoute MasterKeyRequests::Route() const
{
    return m_route ? m_route() : CurrentMasterRoute(klasiolib::GetTransportSettings().get());
}

void MasterKeyRequests::RequestPublicKey(std::uint32_t clientID, Handler handler)
{
    CMasterConnectorAsio::GetPublicKey(clientID, Route(), ToChannel(std::move(handler)));
}

void MasterKeyRequests::RequestSignatureKey(std::uint32_t clientID, Handler handler)
{
    CMasterConnectorAsio::GetSignatureKey(clientID, Route(), ToChannel(std::move(handler)));
}

}  // namespace klnetwork
