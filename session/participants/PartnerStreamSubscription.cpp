#include "session/participants/PartnerStreamSubscription.h"

#include <boost/signals2/connection.hpp>

#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "session/participants/CParticipantManager.h"

namespace klshared
{

PartnerStreamSubscription::PartnerStreamSubscription(
    const std::shared_ptr<CParticipantManager>& manager)
{
    if (!manager)
    {
        return;
    }
    const std::weak_ptr<CParticipantManager> weakManager = manager;
    m_registered =
        std::make_unique<boost::signals2::scoped_connection>(manager->ConnectStreamRegistered(
            [weakManager](const klhelper::DataStream& stream)
            {
                const auto live = weakManager.lock();
                const bool wanted = stream.streamType == klhelper::StreamType_Chat ||
                                    stream.streamType == klhelper::StreamType_Screen;
                if (live && wanted && stream.source != live->GetMyParticipantIdentifier())
                {
                    live->CheckAndSubscribeNewStream(stream);
                }
            }));
}

PartnerStreamSubscription::~PartnerStreamSubscription() = default;

}  // namespace klshared
