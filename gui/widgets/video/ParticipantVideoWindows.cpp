/*
 * Turns decoded pictures into bitmaps and shows them in windows, one window per participant. A
 * picture is converted on the caller's thread and parked in m_pending, from where a single posted
 * hand-over takes the waiting bitmaps on the main loop and gives them to the window layers.
 * Stopping a video clears what is parked first and then posts the closing of its window.
 * Conversions and pending bitmaps have a mutex of their own, and the two are not held together, so
 * a slow conversion does not make the loop wait.
 */
#include "gui/widgets/video/ParticipantVideoWindows.h"

#include <string>
#include <utility>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/controls/KLOpenGLLayer.h"
#include "gui/widgets/video/VideoPictureBitmap.h"
#include "media/video/CVideoFrame.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

// Each new window a little below and right of the one before.
constexpr double kFirstWindowX = 60;
constexpr double kFirstWindowY = 420;
constexpr double kCascadeStep = 24;
constexpr int kCascadeLength = 8;

}  // namespace

std::shared_ptr<ParticipantVideoWindows> ParticipantVideoWindows::Create(klplatform::MainLoop& loop)
{
    // PostToLoop takes a weak pointer to this object, which works only when a shared_ptr owns it;
    // without such an owner the posted work would find nothing to lock and be skipped.
    return std::make_shared<ParticipantVideoWindows>(loop);
}

ParticipantVideoWindows::ParticipantVideoWindows(klplatform::MainLoop& loop) : m_loop(loop) {}

// Closes the windows directly instead of through PostToLoop: once destruction has begun the weak
// pointer taken there can no longer be locked, so the posted work would not run.
ParticipantVideoWindows::~ParticipantVideoWindows()
{
    // The last owner may let go on any thread; hiding a window is safe on
    // any, and the layers stop drawing with their windows gone.
    CloseAllWindows();
}

std::string ParticipantVideoWindows::WindowTitle(klhelper::ParticipantIdentifier participant)
{
    return "Video " + std::to_string(participant.ToInt64());
}

void ParticipantVideoWindows::PostToLoop(std::function<void(ParticipantVideoWindows&)> work)
{
    const std::weak_ptr<ParticipantVideoWindows> weak = weak_from_this();
    m_loop.Post(
        [weak, work = std::move(work)]
        {
            // Locking keeps the object alive while the work runs; when the last owner has gone
            // before the loop gets here, the work is dropped.
            if (const auto self = weak.lock())
            {
                work(*self);
            }
        });
}

void ParticipantVideoWindows::AddVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    PostToLoop([participant](ParticipantVideoWindows& self) { self.WindowOf(participant); });
}

void ParticipantVideoWindows::NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                                       klhelper::ParticipantIdentifier participant)
{
    if (!frame)
    {
        return;
    }
    std::shared_ptr<klshared::CBitmapBuffer> bitmap;
    {
        std::lock_guard<std::mutex> lock(m_conversionMutex);
        // The first picture of a participant makes its entry, and later ones reuse the display
        // frame in it as the conversion's target.
        Conversion& conversion = m_conversions[participant];
        if (!conversion.display)
        {
            conversion.display =
                std::make_unique<klmultimedia::CVideoFrame>(klmultimedia::KLC_RGB_32, 1);
        }
        bitmap = PictureToBitmap(*conversion.display, *frame);
        if (!bitmap)
        {
            if (!conversion.loggedDrop)
            {
                // Set once, so a stream of pictures that cannot be converted gives one warning and
                // not one per picture. The flag goes with the entry when the video stops, so a
                // later video can warn again.
                conversion.loggedDrop = true;
                klhelper::Log(klhelper::LogFormat(L"CKLWidgetVideoMac: pictures in %1% of "
                                                  L"participant %2% cannot be shown, dropped") %
                                  klmultimedia::PixelFormatName(frame->GetPixelFormat()) %
                                  participant.ToInt64(),
                              klhelper::LogLevelWarning);
            }
            return;
        }
    }
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending[participant] = std::move(bitmap);
        // Posts only when no hand-over is on its way. Three pictures of one participant that
        // arrive before the loop runs give one posting and one bitmap, the third.
        post = !m_handOverPosted;
        m_handOverPosted = true;
    }
    if (post)
    {
        PostToLoop([](ParticipantVideoWindows& self) { self.HandOverPictures(); });
    }
}

void ParticipantVideoWindows::StopVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.erase(participant);
    }
    {
        // A later video of the participant starts over.
        std::lock_guard<std::mutex> lock(m_conversionMutex);
        m_conversions.erase(participant);
    }
    PostToLoop([participant](ParticipantVideoWindows& self) { self.CloseWindow(participant); });
}

void ParticipantVideoWindows::CloseAll()
{
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.clear();
    }
    PostToLoop([](ParticipantVideoWindows& self) { self.CloseAllWindows(); });
}

ParticipantVideoWindows::VideoWindow& ParticipantVideoWindows::WindowOf(
    klhelper::ParticipantIdentifier participant)
{
    const auto found = m_windows.find(participant);
    if (found != m_windows.end())
    {
        return found->second;
    }
    // The offset starts again after eight windows: the third made opens at 108, 372 (offset 48),
    // the eighth at 228, 252 (offset 168), the ninth at 60, 420 again. Closing a window does not
    // turn the count back.
    const double offset = kCascadeStep * (m_windowsMade++ % kCascadeLength);
    VideoWindow made;
    made.window = klplatform::HeadlessWindow::Create(WindowTitle(participant));
    made.window->SetFrame(
        {kFirstWindowX + offset, kFirstWindowY - offset, kVideoWidth, kVideoHeight});
    made.layer = KLOpenGLLayer::Create({0, 0, kVideoWidth, kVideoHeight}, m_loop);
    made.layer->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    made.window->GetContentView()->AddSubview(made.layer);
    made.window->Show();
    // References into a std::map survive later insertions, so the one returned holds until this
    // participant's entry is erased.
    return m_windows.emplace(participant, std::move(made)).first->second;
}

void ParticipantVideoWindows::HandOverPictures()
{
    std::map<klhelper::ParticipantIdentifier, std::shared_ptr<const klshared::CBitmapBuffer>>
        pending;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        pending.swap(m_pending);
        // Cleared under the same lock as the swap: a picture that comes later finds the flag down
        // and posts a new hand-over, so none is left waiting without one. Windows are then made
        // outside the lock.
        m_handOverPosted = false;
    }
    for (auto& [participant, bitmap] : pending)
    {
        // The layer draws it at the loop's next pass.
        WindowOf(participant).layer->SetNextPixelBuffer(std::move(bitmap));
    }
}

void ParticipantVideoWindows::CloseWindow(klhelper::ParticipantIdentifier participant)
{
    const auto found = m_windows.find(participant);
    if (found == m_windows.end())
    {
        // Normal when the video stopped before a window was made for it, or was stopped twice.
        return;
    }
    found->second.window->Hide();
    m_windows.erase(found);
}

void ParticipantVideoWindows::CloseAllWindows()
{
    for (auto& [participant, video] : m_windows)
    {
        video.window->Hide();
    }
    m_windows.clear();
}

}  // namespace klgui
