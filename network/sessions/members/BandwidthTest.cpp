#include "network/sessions/members/BandwidthTest.h"

#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CClientBandwidthEstimator.h"
#include "network/sessions/registry/SessionSetup.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
constexpr std::uint8_t kParamCapacities = 100;
constexpr std::uint8_t kParamRoundTripTimes = 102;
constexpr std::uint32_t kDefaultSlot = 1;
}  // namespace

void BandwidthTest::Received_RouterBandwidthResults(const klhelper::BCommand& command)
{
    const KLSessionInformation& session = GetSession();
    const auto remote = session.setup ? session.setup->remoteSession.lock() : nullptr;
    const auto carrier = remote ? remote->GetCarrier(kDefaultSlot) : nullptr;
    if (!carrier)
    {
        return;
    }
    const std::uint32_t current = remote->GetCurrentCarrierType();
    auto* const estimator =
        dynamic_cast<CClientBandwidthEstimator*>(carrier->GetBandwidthEstimator());
    try
    {
        const std::pair<std::uint8_t, std::uint32_t> kinds[] = {
            {kParamCapacities, klhelper::BandwidthTestCapacity},
            {kParamRoundTripTimes, klhelper::BandwidthTestRoundTripTime}};
        for (const auto& [parameter, kind] : kinds)
        {
            const auto results = klhelper::ReadClientBandwidthResults(command, parameter);
            if (estimator != nullptr && !results.empty())
            {
                estimator->StoreRouterResults(kind, results);
                if (current == kDefaultSlot)
                {
                    estimator->ReportResults(kind);
                }
            }
        }
    }
    catch (const klhelper::CException& error)
    {
        klhelper::Log(
            L"BandwidthTest::Received_RouterBandwidthResults exception when parsing "
            L"results: " +
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
    }
}

}  // namespace klnetwork
