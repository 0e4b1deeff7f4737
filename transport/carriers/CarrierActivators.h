#pragma once

#include <functional>
#include <memory>

#include "transport/carriers/Carrier.h"

namespace klasiolib
{

class CarrierContainer;

// What runs on a produced carrier right after the session added it. Each
// activator holds the session's bandwidth-estimator factory (copied with it).
//   Default:       start the bandwidth estimation.
//   Supportive:    Activate the carrier, then start the estimation.
//   RequestSwitch: ask the peer to switch to the carrier (posted), then start
//                  the estimation.
//   LegacyClientUdp: switch to the UDP carrier of a legacy partner (the flag
//                  says whether its notice arrived during the set-up), then
//                  start the estimation.
//   NoOp:          nothing (a failed production).
// They run on the session's strand.
using CarrierActivator = std::function<void(const std::shared_ptr<Carrier>&, CarrierContainer&)>;

CarrierActivator DefaultCarrierActivator(Carrier::BandwidthEstimatorFactory factory);
CarrierActivator SupportiveCarrierActivator(Carrier::BandwidthEstimatorFactory factory);
CarrierActivator RequestSwitchCarrierActivator(Carrier::BandwidthEstimatorFactory factory);
CarrierActivator LegacyClientUdpCarrierActivator(Carrier::BandwidthEstimatorFactory factory,
                                                 bool partnerNoticeArrived);
CarrierActivator NoOpCarrierActivator();

}  // namespace klasiolib
