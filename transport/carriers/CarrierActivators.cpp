#include "transport/carriers/CarrierActivators.h"

#include "transport/carriers/CarrierContainer.h"

namespace klasiolib
{

CarrierActivator DefaultCarrierActivator(Carrier::BandwidthEstimatorFactory factory)
{
    return [factory](const std::shared_ptr<Carrier>& carrier, CarrierContainer&)
    { carrier->StartBandwidthEstimation(factory); };
}

CarrierActivator SupportiveCarrierActivator(Carrier::BandwidthEstimatorFactory factory)
{
    return [factory](const std::shared_ptr<Carrier>& carrier, CarrierContainer&)
    {
        carrier->Activate();
        carrier->StartBandwidthEstimation(factory);
    };
}

CarrierActivator RequestSwitchCarrierActivator(Carrier::BandwidthEstimatorFactory factory)
{
    return [factory](const std::shared_ptr<Carrier>& carrier, CarrierContainer& container)
    {
        container.StartCarrierSwitch(carrier->GetCarrierType(), nullptr);
        carrier->StartBandwidthEstimation(factory);
    };
}

CarrierActivator LegacyClientUdpCarrierActivator(Carrier::BandwidthEstimatorFactory factory,
                                                 bool partnerNoticeArrived)
{
    return [factory, partnerNoticeArrived](const std::shared_ptr<Carrier>& carrier,
                                           CarrierContainer& container)
    {
        container.ProcessDisconnectSwitchToUDP(partnerNoticeArrived);
        carrier->StartBandwidthEstimation(factory);
    };
}

CarrierActivator NoOpCarrierActivator()
{
    return [](const std::shared_ptr<Carrier>&, CarrierContainer&) {};
}

}  // namespace klasiolib
