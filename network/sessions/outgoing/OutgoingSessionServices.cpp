#include "network/sessions/outgoing/OutgoingSessionServices.h"

#include <mutex>

#include "core/logging/Logging.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/SessionStatistics.h"
#include "network/sessions/registry/SessionSetup.h"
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

void ReportTrafficOfSession(KLSessionInformation& session)
{
    // The statistics member sends the report; it needs the record itself,
    // which it holds only weakly.
    const auto record = session.weak_from_this().lock();
    const auto statistics = session.setup ? session.setup->statistics : nullptr;
    if (!record || !statistics)
    {
        klhelper::Log(
            L"CCreateOutgoingGatewaySession: the session has no statistics, no "
            L"traffic report sent",
            klhelper::LogLevelWarning);
        return;
    }
    statistics->ReportTraffic(record);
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
        services.reportTraffic = ReportTrafficOfSession;
    }
    return services;
}

void SetOutgoingSessionServices(OutgoingSessionServices services)
{
    std::lock_guard<std::mutex> lock(ServicesMutex());
    InstalledServices() = std::move(services);
}

}  // namespace klnetwork
