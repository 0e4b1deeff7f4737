#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/KLRunLoopObserver.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/BgraScaler.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klgui
{

// The layer of a video view: it shows a stream of frames, keeping only the
// newest one not yet shown besides the one shown, and draws at each pass of
// the main loop where there is something new (a frame, or a geometry to
// redo), into a bitmap of its own size: cleared to the video background
// colour, the frame scaled to fit with its aspect kept, at the lower left
// corner (not centred). Desktop views get that bitmap as a Bitmap view. It prints "Video: 640x480
// drawn 320x240 at 0,0"
// ("Video: no frame" before the first), and "snapshot" of its window writes
// its bitmap as a PNG file. A layer in no window draws nothing (and says so
// once in the log).
//
// Threads: SetNextPixelBuffer from any thread (the producer's); drawing and
// the view's setters on the main thread. The next and the current frame have
// a lock each, and each read hands out its own reference, so a frame stays
// whole while it is drawn even when a newer one replaces it.
class KLOpenGLLayer : public klplatform::HeadlessView, public klui::KLRunLoopObserverDelegate
{
public:
    // A frame, rows top down: 32-bit pixels (bytes blue, green, red, alpha),
    // or a video picture in packed 4:2:2 (ColorFormat::Yuvs, 16 bits a pixel)
    // that the layer turns into those when it draws it.
    using PixelBuffer = std::shared_ptr<const klshared::CBitmapBuffer>;

    // A layer of the size of `frame` that draws on the passes of `loop`.
    static std::shared_ptr<KLOpenGLLayer> Create(
        const klplatform::WindowFrame& frame,
        klplatform::MainLoop& loop = klplatform::MainLoop::Instance());

    KLOpenGLLayer(const klplatform::WindowFrame& frame, klplatform::MainLoop& loop);
    ~KLOpenGLLayer() override;

    // None clears the next frame.
    void SetNextPixelBuffer(PixelBuffer buffer);
    PixelBuffer CopyNextPixelBuffer() const;
    void SetCurrentPixelBuffer(PixelBuffer buffer);
    PixelBuffer CopyCurrentPixelBuffer() const;
    // The next frame becomes the current one, unless there is none or it is
    // the current one already; true when it did.
    bool AdvanceBuffer();

    // Whether a pass has something to draw: a geometry to redo, or a next
    // frame that is not the current one.
    bool CanDraw() const;
    void Draw();

    // The host view was resized (also SetFrame), or its screen or colour
    // profile changed.
    void SetNeedsReshape();
    void SetNeedsContextReset();
    // How many drawing contexts the layer has made.
    int ContextsMade() const;

    // The last drawn picture; none before the first draw.
    std::shared_ptr<const klshared::CBitmapBuffer> GetDrawnBitmap() const;
    bool WriteSnapshot(const std::string& path) const;

    void SetFrame(const klplatform::WindowFrame& frame) override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    void Describe(klplatform::ViewDescription& description) const override;
    void RunLoopDidCall(klui::KLRunLoopObserver& observer) override;

    static constexpr float kEpsilon = 1.1920929e-7f;

private:
    bool SetupContext();
    void DrawFrame(const klshared::CBitmapBuffer& frame, klshared::CBitmapBuffer& target);
    // Redoes the scale where the frame's size changed or a reshape is due;
    // gives the frame's size and its drawn size.
    std::pair<klshared::Dimensions, klshared::Dimensions> ReshapeFor(
        const klshared::CBitmapBuffer& frame, std::uint32_t width, std::uint32_t height);
    // The window's snapshot verb writes this layer's picture.
    void InstallSnapshotHandler(klplatform::HeadlessWindow& window);
    // A bitmap of that size to draw into, cleared: a spare one that no one
    // reads any more, else a new one.
    std::shared_ptr<klshared::CBitmapBuffer> ClearedTarget(std::uint32_t width,
                                                           std::uint32_t height);

    klui::KLRunLoopObserver m_observer;
    std::uint32_t m_clearPixel = 0xFF000000;

    mutable std::mutex m_nextBufferGuard;
    PixelBuffer m_nextPixelBuffer;
    mutable std::mutex m_currentBufferGuard;
    PixelBuffer m_currentPixelBuffer;

    // Geometry and drawing state; main thread, read by the printer.
    mutable std::mutex m_stateMutex;
    bool m_needsReshape = true;
    bool m_needsContextReset = false;
    bool m_hasContext = false;
    int m_contextsMade = 0;
    bool m_loggedNoWindow = false;
    bool m_snapshotInstalled = false;
    std::pair<float, float> m_lastFrameSize{0, 0};
    double m_scale = 1;
    // The drawn frame's 32-bit form, its scaled picture and the scaler's
    // steps, kept from draw to draw (main thread only): a video tile redraws
    // at the camera's rate, and a picture of the same size takes no
    // allocation.
    std::vector<std::uint8_t> m_converted;
    std::vector<std::uint8_t> m_scaled;
    klshared::imaging::BgraScaler m_scaler;
    std::shared_ptr<klshared::CBitmapBuffer> m_drawn;
    // The same pixels as desktop views get them; replaced with m_drawn.
    std::shared_ptr<const klplatform::ViewBitmap> m_described;
    // Bitmaps drawn before m_drawn (main thread only): a desktop view may
    // still paint one, and one it let go is drawn into again.
    std::vector<std::shared_ptr<klshared::CBitmapBuffer>> m_spareTargets;
    // What the last draw showed: the frame's size and its drawn size.
    std::optional<std::pair<klshared::Dimensions, klshared::Dimensions>> m_shown;
};

}  // namespace klgui
