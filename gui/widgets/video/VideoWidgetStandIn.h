#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "gui/widgets/IKLWidgetVideo.h"

namespace klmultimedia
{
class CVideoFrame;
}  // namespace klmultimedia

namespace klplatform
{
class HeadlessWindow;
class MainLoop;
}  // namespace klplatform

namespace klshared
{
class CBitmapBuffer;
}  // namespace klshared

namespace klgui
{

class KLOpenGLLayer;

// The video widget of a session until the meeting widgets exist: one window
// "Video <participant>" (the identifier's 64-bit value in decimal) per
// partner whose video arrives, each holding one video layer of 320 × 240
// points that shows the partner's newest picture, fitted at its lower left.
//
// Threads: any thread calls in. A picture is converted on the caller's
// thread (it is valid only during the call) into a bitmap of its own; the
// newest bitmap of each participant waits for the main loop, which makes
// the window where it is missing and hands the bitmap to the layer; a
// bitmap not yet handed over is replaced by a newer one. Windows are made,
// shown and closed on the main loop only.
class VideoWidgetStandIn : public IKLWidgetVideo,
                           public std::enable_shared_from_this<VideoWidgetStandIn>
{
public:
    static constexpr double kVideoWidth = 320;
    static constexpr double kVideoHeight = 240;

    // A widget of the session whose windows live on `loop`.
    static std::shared_ptr<VideoWidgetStandIn> Create(std::uint32_t sessionID,
                                                      klplatform::MainLoop& loop);
    static std::shared_ptr<VideoWidgetStandIn> Create(std::uint32_t sessionID);

    VideoWidgetStandIn(std::uint32_t sessionID, klplatform::MainLoop& loop);
    ~VideoWidgetStandIn() override;
    VideoWidgetStandIn(const VideoWidgetStandIn&) = delete;
    VideoWidgetStandIn& operator=(const VideoWidgetStandIn&) = delete;

    std::uint32_t GetWidgetSessionID() const override { return m_sessionID; }
    // Video reaches the widget through its channel, never as a command.
    void HandleWidgetCommand(const klhelper::BCommand&) override {}
    // The session went: its windows close.
    void RemoveSession(std::uint32_t sessionID) override;

    void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;
    // A picture no conversion reaches RGB from is dropped (and logged once
    // per participant).
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                  const std::weak_ptr<CServerClientBaseGUI>& session,
                  klhelper::ParticipantIdentifier participant) override;
    void StopVideoOfParticipant(klhelper::ParticipantIdentifier participant) override;

    // The title of a participant's window.
    static std::string WindowTitle(klhelper::ParticipantIdentifier participant);

private:
    struct VideoWindow
    {
        std::shared_ptr<klplatform::HeadlessWindow> window;
        std::shared_ptr<KLOpenGLLayer> layer;
    };
    // The conversion state of one participant's pictures; under
    // m_conversionMutex.
    struct Conversion
    {
        std::unique_ptr<klmultimedia::CVideoFrame> display;
        bool loggedDrop = false;
    };

    // On the main loop.
    VideoWindow& WindowOf(klhelper::ParticipantIdentifier participant);
    void HandOverPictures();
    void CloseWindow(klhelper::ParticipantIdentifier participant);
    void CloseAllWindows();
    void PostToLoop(std::function<void(VideoWidgetStandIn&)> work);

    const std::uint32_t m_sessionID;
    klplatform::MainLoop& m_loop;

    std::mutex m_conversionMutex;
    std::map<klhelper::ParticipantIdentifier, Conversion> m_conversions;

    std::mutex m_pendingMutex;
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<const klshared::CBitmapBuffer>>
        m_pending;
    bool m_handOverPosted = false;

    // The main loop's only.
    std::map<klhelper::ParticipantIdentifier, VideoWindow> m_windows;
    int m_windowsMade = 0;
};

}  // namespace klgui
