/*
 * Listens for streams registered with a participant manager and subscribes to the video streams
 * that come from someone other than the own participant.
 */
#include "gui/widgets/video/PartnerVideoSubscription.h"

#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

PartnerVideoSubscription::PartnerVideoSubscription(
    const std::shared_ptr<klshared::CParticipantManager>& manager)
{
    if (!manager)
    {
        // Without a manager nothing is connected, and the object does nothing.
        return;
    }
    // Held weakly, so that a connected slot does not itself keep the manager alive.
    const std::weak_ptr<klshared::CParticipantManager> weak = manager;
    m_registered = manager->ConnectStreamRegistered(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto living = weak.lock())
            {
                Consider(*living, stream);
            }
        });
}

PartnerVideoSubscription::~PartnerVideoSubscription() = default;

void PartnerVideoSubscription::Consider(klshared::CParticipantManager& manager,
                                        const klhelper::DataStream& stream)
{
    if (stream.streamType != klhelper::StreamType_Video ||
        stream.source == manager.GetMyParticipantIdentifier())
    {
        return;
    }
    manager.CheckAndSubscribeNewStream(stream);
}

}  // namespace klgui
