#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"

namespace klmultimedia
{
class CVideoFrame;
class IVideoCodec;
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

// What the video widget shows of a session: one window "Video
// <participant>" (the identifier's 64-bit value in decimal) per partner
// whose video arrives, each holding one video layer of 320 × 240 points that
// shows the partner's newest picture, fitted at its lower left.
//
// Threads: any thread calls in. A picture is converted on the caller's
// thread (it is valid only during the call) into a bitmap of its own; the
// newest bitmap of each participant waits for the main loop, which makes
// the window where it is missing and hands the bitmap to the layer; a
// bitmap not yet handed over is replaced by a newer one. Windows are made,
// shown and closed on the main loop only; work posted there holds this
// object weakly.
class ParticipantVideoWindows : public std::enable_shared_from_this<ParticipantVideoWindows>
{
public:
    static constexpr double kVideoWidth = 320;
    static constexpr double kVideoHeight = 240;

    // Windows that live on `loop`.
    static std::shared_ptr<ParticipantVideoWindows> Create(klplatform::MainLoop& loop);

    explicit ParticipantVideoWindows(klplatform::MainLoop& loop);
    ~ParticipantVideoWindows();
    ParticipantVideoWindows(const ParticipantVideoWindows&) = delete;
    ParticipantVideoWindows& operator=(const ParticipantVideoWindows&) = delete;

    void AddVideoOfParticipant(klhelper::ParticipantIdentifier participant);
    // A picture no conversion reaches RGB from is dropped (and logged once
    // per participant).
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  klhelper::ParticipantIdentifier participant);
    void StopVideoOfParticipant(klhelper::ParticipantIdentifier participant);
    // Every window closes (the widget's last session went).
    void CloseAll();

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
    void PostToLoop(std::function<void(ParticipantVideoWindows&)> work);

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
