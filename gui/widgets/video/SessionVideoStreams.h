#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

namespace klhelper
{
struct DataStream;
class ParticipantIdentifier;
}  // namespace klhelper

namespace klshared
{
class CParticipantManager;
}

namespace klgui
{

class CServerClientBaseGUI;

// The camera video streams of one session as the video widget follows them
// while the session is attached to it:
// - it subscribes to the camera video stream of every other participant,
//   those registered already (the manager replays them once synchronised)
//   and those that come, so that their pictures reach the session and from
//   there their tiles;
// - it follows who subscribes to the own video stream: the quality tracker
//   counts them as watching, and each new one gets the encoder's parameters
//   of the process's camera when one lives, without which it could decode
//   nothing (those the camera sent when own video started went to the
//   watchers of that moment).
// Ends following when released; the subscriptions end with the meeting.
//
// Threads: made and released on any thread; the participant manager's
// signals run on its own thread. The slots hold the session and its manager
// weakly.
class SessionVideoStreams
{
public:
    explicit SessionVideoStreams(const std::shared_ptr<CServerClientBaseGUI>& session);
    ~SessionVideoStreams();
    SessionVideoStreams(const SessionVideoStreams&) = delete;
    SessionVideoStreams& operator=(const SessionVideoStreams&) = delete;

private:
    static void OnStreamRegistered(klshared::CParticipantManager& manager,
                                   const klhelper::DataStream& stream);
    static void OnSubscriberChanged(const std::weak_ptr<CServerClientBaseGUI>& session,
                                    klshared::CParticipantManager& manager,
                                    const klhelper::DataStream& stream,
                                    const klhelper::ParticipantIdentifier& subscriber,
                                    bool subscribed);

    boost::signals2::scoped_connection m_registered;
    boost::signals2::scoped_connection m_subscribers;
};

}  // namespace klgui
