#include "gui/client/manager/MeetingCamera.h"

#include "core/logging/Logging.h"
#include "core/net/DataStream.h"
#include "core/net/StreamType.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "media/video/CameraFrameProcessor.h"
#include "media/video/capture/CameraCapture.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{

MeetingCamera::MeetingCamera() = default;

MeetingCamera::~MeetingCamera()
{
    TurnOff();
}

bool MeetingCamera::Switch(const std::shared_ptr<CServerClientBaseGUI>& session, bool on,
                           std::string& error)
{
    if (!on)
    {
        TurnOff();
        return true;
    }
    if (m_capture)
    {
        return true;
    }
    if (!session)
    {
        error = "the meeting's connection is not up yet";
        return false;
    }
    if (klmultimedia::CameraCapture::NumberOfDevices() == 0)
    {
        error = "no camera is connected";
        return false;
    }
    const int mode = klmultimedia::CCamera::ConfiguredQualityMode();
    auto camera = klmultimedia::CCamera::GetOrCreate(mode);
    auto capture = klmultimedia::CameraCapture::Create();
    capture->SetFrameProcessor(std::make_shared<klmultimedia::CameraFrameProcessor>(camera));
    capture->SetQuality(mode);
    capture->SetSending(true);
    if (!capture->IsRunning() || !capture->ActiveDevice())
    {
        error = "the camera could not be opened (it may be in use by another program)";
        return false;
    }
    m_camera = std::move(camera);
    m_capture = std::move(capture);
    m_session = session;
    // The own video goes to the session from now on; opening the channel
    // sends it the encoder's parameters.
    session->SetActiveAVChannels(session->GetRawActiveAVChannels() |
                                 klmultimedia::MultiMediaChannels::kVideo);
    FollowSubscribers(session);
    return true;
}

void MeetingCamera::FollowSubscribers(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    const auto param = session->GetConnectParam();
    const auto manager = param ? param->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    const std::weak_ptr<klshared::CParticipantManager> weakManager = manager;
    const std::weak_ptr<CServerClientBaseGUI> weakSession = session;
    const std::weak_ptr<klmultimedia::CCamera> weakCamera = m_camera;
    m_subscribers = manager->ConnectSubscriberChanged(
        [weakManager, weakSession, weakCamera](const klhelper::DataStream& stream,
                                               const klhelper::ParticipantIdentifier& subscriber,
                                               bool subscribed)
        {
            const auto living = weakManager.lock();
            if (!living || stream.streamType != klhelper::StreamType_Video ||
                stream.source != living->GetMyParticipantIdentifier())
            {
                return;
            }
            klmultimedia::CAudioVideoQoS().SetSubscribedToVideo(weakSession, subscriber,
                                                                subscribed);
            const auto camera = weakCamera.lock();
            const auto watched = weakSession.lock();
            if (subscribed && camera && watched)
            {
                camera->SendEncoderParameters(watched->GetPseudoSocket());
            }
        });
}

void MeetingCamera::TurnOff()
{
    m_subscribers.disconnect();
    if (m_capture)
    {
        m_capture->SetSending(false);
        m_capture->Stop();
        m_capture.reset();
    }
    // The camera ends with its last holder and then tells the sessions with
    // video open that it stopped; one the widget does not hold any more is
    // closed here as well.
    m_camera.reset();
    if (const auto session = m_session.lock())
    {
        session->SetActiveAVChannels(session->GetRawActiveAVChannels() &
                                     ~std::uint32_t{klmultimedia::MultiMediaChannels::kVideo});
    }
    m_session.reset();
}

}  // namespace klgui
