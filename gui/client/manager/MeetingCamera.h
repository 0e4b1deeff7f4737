#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
// session with video open that the video stopped.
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
    void TurnOff();

    std::shared_ptr<klmultimedia::CCamera> m_camera;
    std::unique_ptr<klmultimedia::CameraCapture> m_capture;
    std::weak_ptr<CServerClientBaseGUI> m_session;
};

}  // namespace klgui
