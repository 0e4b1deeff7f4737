/*
 * Connects two slots to the participant manager of a session and treats video streams by their
 * source. A video stream of another participant is subscribed to when it is registered. For the
 * own video stream, a change of subscriber goes to the quality tracking, and a new subscriber also
 * makes the camera send its encoder parameters. Both connections are scoped, so they end with this
 * object.
 */
#include "gui/widgets/video/SessionVideoStreams.h"

#include "core/identity/ParticipantIdentifier.h"
#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

SessionVideoStreams::SessionVideoStreams(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    // Without a session or a manager both connections stay empty and nothing is followed.
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    const std::weak_ptr<klshared::CParticipantManager> weakManager = manager;
    const std::weak_ptr<CServerClientBaseGUI> weakSession = session;
    m_registered = manager->ConnectStreamRegistered(
        [weakManager](const klhelper::DataStream& stream)
        {
            if (const auto living = weakManager.lock())
            {
                OnStreamRegistered(*living, stream);
            }
        });
    m_subscribers = manager->ConnectSubscriberChanged(
        [weakManager, weakSession](const klhelper::DataStream& stream,
                                   const klhelper::ParticipantIdentifier& subscriber,
                                   bool subscribed)
        {
            if (const auto living = weakManager.lock())
            {
                OnSubscriberChanged(weakSession, *living, stream, subscriber, subscribed);
            }
        });
}

SessionVideoStreams::~SessionVideoStreams() = default;

void SessionVideoStreams::OnStreamRegistered(klshared::CParticipantManager& manager,
                                             const klhelper::DataStream& stream)
{
    if (stream.streamType != klhelper::StreamType_Video ||
        stream.source == manager.GetMyParticipantIdentifier())
    {
        return;
    }
    manager.CheckAndSubscribeNewStream(stream);
}

void SessionVideoStreams::OnSubscriberChanged(const std::weak_ptr<CServerClientBaseGUI>& session,
                                              klshared::CParticipantManager& manager,
                                              const klhelper::DataStream& stream,
                                              const klhelper::ParticipantIdentifier& subscriber,
                                              bool subscribed)
{
    // The mirror image of the test in OnStreamRegistered: here only the own video stream passes,
    // since the subscribers of other participants' streams are not watching this camera.
    if (stream.streamType != klhelper::StreamType_Video ||
        stream.source != manager.GetMyParticipantIdentifier())
    {
        return;
    }
    klmultimedia::CAudioVideoQoS().SetSubscribedToVideo(session, subscriber, subscribed);
    const auto camera = klmultimedia::CCamera::GetInstance();
    const auto watched = session.lock();
    // Subscribing and unsubscribing are both reported above, but parameters go out only for a new
    // subscriber, and only while a camera and the session still exist.
    if (subscribed && camera && watched)
    {
        // Re-optimises the encoder for the new watcher and sends it the
        // parameters it decodes with.
        camera->SendEncoderParameters(watched->GetPseudoSocket());
    }
}

}  // namespace klgui
