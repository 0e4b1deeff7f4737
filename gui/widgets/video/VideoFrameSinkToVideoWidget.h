#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "media/statistics/FrameRateCount.h"
#include "media/video/IVideoFrameSink.h"

namespace klgui
{
class CServerClientBaseGUI;
class IKLWidget;
class IKLWidgetVideo;
}  // namespace klgui

namespace klmultimedia
{

// Shows one participant's pictures in the video widget of a live session or
// meeting: finds the session's widget (the widget manager's type 8), opens
// one when the session has none (in the control panel of an incoming
// session, as a client widget of an outgoing one) and hands it every
// picture. The session is held weakly: a closed session ends the delivery.
// The widget is held while the sink lives: a session's video widget is
// wanted while some participant's video arrives, also when the manager
// drops it.
//
// When the participant's video stops it logs how many pictures were
// decoded for it and at what rate (over the span they came in).
//
// A widget shows a participant's pictures from their first key frame on.
// The session is set on the main thread, which on a loaded machine may come
// to it seconds after the stream began: a key frame that found no widget
// is remembered, and the first picture handed over after it goes marked as
// a key frame (a view over the same planes): the decoder had the key frame,
// so the picture is whole, and the sender's next key frame may be a minute
// away. Not when the decoder was made anew since: a decoder that starts
// between key frames gives grey pictures until its first.
//
// SetSession moves itself to the main thread; OnFrame and OnVideoStopped
// only look the widget up and hand over (the widget moves its own work).
// The mutex guards the session and the widget held.
class CVideoFrameSinkToVideoWidget
    : public IVideoFrameSink,
      public std::enable_shared_from_this<CVideoFrameSinkToVideoWidget>
{
public:
    // Expand if collapsed, flash if just expanded, flash if it was hidden.
    static constexpr int kShowFlags = 26;

    explicit CVideoFrameSinkToVideoWidget(klhelper::ParticipantIdentifier participant);
    // The widget held is let go of on the main thread, where its windows
    // live: a channel (and its sink) usually ends on the session's thread.
    ~CVideoFrameSinkToVideoWidget() override;
    CVideoFrameSinkToVideoWidget(const CVideoFrameSinkToVideoWidget&) = delete;
    CVideoFrameSinkToVideoWidget& operator=(const CVideoFrameSinkToVideoWidget&) = delete;

    void SetSession(const std::shared_ptr<klgui::CServerClientBaseGUI>& session) override;
    std::shared_ptr<klgui::CServerClientBaseGUI> GetSession() const override;
    void OnFrame(const std::shared_ptr<CVideoFrame>& frame,
                 const std::shared_ptr<IVideoCodec>& codec) override;
    void OnVideoStopped() override;

    // The session's video widget; empty when it has none.
    static std::shared_ptr<klgui::IKLWidgetVideo> FindVideoWidget(
        const std::shared_ptr<klgui::CServerClientBaseGUI>& session);
    // Shows the session's control panel when it is hidden or minimised (on
    // the main thread: inline there, posted from any other).
    static void ShowControlPanel(const klgui::CServerClientBaseGUI& session);

private:
    void SetSessionOnMainThread(const std::shared_ptr<klgui::CServerClientBaseGUI>& session);
    // The picture to hand over: `frame`, or a key-frame view of it when a
    // key frame of the same decoder found no widget before it.
    std::shared_ptr<CVideoFrame> PictureToHandOver(const std::shared_ptr<CVideoFrame>& frame,
                                                   const std::shared_ptr<IVideoCodec>& codec);

    mutable std::mutex m_mutex;
    std::weak_ptr<klgui::CServerClientBaseGUI> m_session;
    std::shared_ptr<klgui::IKLWidget> m_widget;
    // The session posted to the main thread last.
    std::weak_ptr<klgui::CServerClientBaseGUI> m_posted;
    const klhelper::ParticipantIdentifier m_participant;
    FrameRateCount m_decoded;
    std::atomic<bool> m_decodedLogged{false};
    // The decoder of a key frame that reached no widget since the stream
    // began (under the mutex).
    std::weak_ptr<IVideoCodec> m_undeliveredKeyFrameDecoder;
};

}  // namespace klmultimedia
