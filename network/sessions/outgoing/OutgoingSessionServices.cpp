#include "network/sessions/outgoing/OutgoingSessionServices.h"

#include <mutex>

#include "core/logging/Logging.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{
namespace
{
std::mutex& ServicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

OutgoingSessionServices& InstalledServices()
{
    static OutgoingSessionServices services;
    return services;
}

void RequestKeyFromSecureChannel(OutgoingSessionServices::KeyHandler handler)
{
    const auto channel = std::make_shared<SecureNetwork>();
    // The channel object lives until its answer has run.
    channel->GetOwnPrivateKey(
        [channel, handler = std::move(handler)](const std::shared_ptr<klencrypt::CryptoKey>& key)
        { handler(key); });
}

void ReportTrafficUnavailable(KLSessionInformation&)
{
    // The session statistics member sends this report; a program without it
    // shows no traffic figures.
    klhelper::Log(
        L"CCreateOutgoingGatewaySession: the session statistics are not available, no "
        L"traffic report sent",
        klhelper::LogLevelWarning);
}
}  // namespace

OutgoingSessionServices GetOutgoingSessionServices()
{
    OutgoingSessionServices services;
    {
        std::lock_guard<std::mutex> lock(ServicesMutex());
        services = InstalledServices();
    }
    if (!services.masterRoute)
    {
        services.masterRoute = []
        { return CurrentMasterRoute(klasiolib::GetTransportSettings().get()); };
    }
    if (!services.requestOwnPrivateKey)
    {
        services.requestOwnPrivateKey = RequestKeyFromSecureChannel;
    }
    if (!services.reportTraffic)
    {
        services.reportTraffic = ReportTrafficUnavailable;
    }
    return services;
}

void SetOutgoingSessionServices(OutgoingSessionServices services)
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    InstalledServices() = std::move(services);
}

}  // namespace klnetwork
