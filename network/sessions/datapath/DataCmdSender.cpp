#include "network/sessions/datapath/DataCmdSender.h"

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{
namespace
{
constexpr std::uint32_t kDcsStreamPacketSize = 32768;
constexpr std::uint32_t kDcsPrioritisedPacketSize = 2048;
constexpr std::uint32_t kDcsPrioritisedHttpPacketSize = 16384;

std::uint32_t PrioritisedPacketSize(bool http)
{
    const std::uint32_t fallback = http ? kDcsPrioritisedHttpPacketSize : kDcsPrioritisedPacketSize;
    const auto settings = GetSessionEnvironment().settings();
    if (!settings)
    {
        return fallback;
    }
    const int value = settings->GetInt(http ? MachineSettingsKeys::MaxHttpPacketSizeWithPriorization
                                            : MachineSettingsKeys::MaxPacketSizeWithPriorization);
    return value > 0 ? static_cast<std::uint32_t>(value) : fallback;
}
}  // namespace

std::uint32_t DataCmdSender::GetMaxPacketSize() const
{
    const KLSessionInformation& session = GetSession();
    if (!session.setup || !session.setup->carrierControl)
    {
        return 0;
    }
    const SessionSetup& setup = *session.setup;
    const CarrierControl& carriers = *setup.carrierControl;
    if (!carriers.HasTransportSession())
    {
        return 0;
    }
    const std::uint32_t carrierSize = carriers.GetCurrentMaxPacketSize();
    if (carrierSize != 0)
    {
        return carrierSize;
    }
    if (setup.prioritised.load())
    {
        return PrioritisedPacketSize(carriers.IsDefaultCarrierHttp());
    }
    return kDcsStreamPacketSize;
}

}  // namespace klnetwork
