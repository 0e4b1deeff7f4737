#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

namespace klhelper
{
struct DataStream;
}

namespace klshared
{
class CParticipantManager;
}

namespace klgui
{

// What the video widget does for a meeting: it subscribes to the camera
// video stream of every other participant, those registered already and
// those that come, so that their pictures reach the session (and from there
// their tiles in the video widget). Ends following when released; the subscriptions
// end with the meeting.
//
// Threads: made and released on any thread; the participant manager's
// signal runs on its own thread.
class PartnerVideoSubscription
{
public:
    explicit PartnerVideoSubscription(
        const std::shared_ptr<klshared::CParticipantManager>& manager);
    ~PartnerVideoSubscription();
    PartnerVideoSubscription(const PartnerVideoSubscription&) = delete;
    PartnerVideoSubscription& operator=(const PartnerVideoSubscription&) = delete;

private:
    static void Consider(klshared::CParticipantManager& manager,
                         const klhelper::DataStream& stream);

    boost::signals2::scoped_connection m_registered;
};

}  // namespace klgui
