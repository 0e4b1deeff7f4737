#pragma once

#include <memory>

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

class CVideoFrame;
class IVideoCodec;

// Where one participant's decoded pictures are shown: the session's video
// widget, or the session player's panel when the session is a recording's
// playback. The implementations live with the interface (gui/).
class IVideoFrameSink
{
public:
    virtual ~IVideoFrameSink() = default;

    // The session whose window shows the video.
    virtual void SetSession(const std::shared_ptr<klgui::CServerClientBaseGUI>& session) = 0;
    // The session set last; empty when none or gone.
    virtual std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const = 0;
    // One decoded picture and the decoder that made it. The picture is valid
    // only during the call; a sink that keeps it copies or converts it.
    virtual void OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                         const std::shared_ptr<IVideoCodec>& codec) = 0;
    // The participant's video ended.
    virtual void OnVideoStopped() = 0;
};

}  // namespace klmultimedia
