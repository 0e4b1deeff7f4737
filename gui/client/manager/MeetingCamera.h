#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

namespace klmultimedia
{
class CCamera;
class CameraCapture;
}  // namespace klmultimedia

namespace klgui
{

class CServerClientBaseGUI;

// The own camera in a meeting, as the video widget drives it: switching it
// on makes the process's camera, captures the machine's default camera at
// the quality of "MultiMedia\RemoteVideoQuality" and opens the session's
// own-video channel, so that the camera sends its frames there; switching
// it off stops the capture and lets the camera go, which tells every
// session with video open that the video stopped. While on, it follows who
// subscribes to the own video stream: the quality tracker counts them as
// watching, and each new one gets the encoder's parameters, without which
// it could decode nothing (the first ones went out before anyone had
// subscribed to the stream they opened).
//
// Threads: the main thread.
class MeetingCamera
{
public:
    MeetingCamera();
    ~MeetingCamera();
    MeetingCamera(const MeetingCamera&) = delete;
    MeetingCamera& operator=(const MeetingCamera&) = delete;

    // True when it switched; else false with the reason in `error`.
    bool Switch(const std::shared_ptr<CServerClientBaseGUI>& session, bool on, std::string& error);
    bool IsOn() const { return m_capture != nullptr; }

private:
    void FollowSubscribers(const std::shared_ptr<CServerClientBaseGUI>& session);
    void TurnOff();

    std::shared_ptr<klmultimedia::CCamera> m_camera;
    std::unique_ptr<klmultimedia::CameraCapture> m_capture;
    std::weak_ptr<CServerClientBaseGUI> m_session;
    boost::signals2::scoped_connection m_subscribers;
};

}  // namespace klgui
