/*
 * Turns the newest video frame into a finished bitmap for the desktop views, the printed line and
 * the window's snapshot. A producer puts a frame in the next slot; a main loop pass that finds
 * something new moves it to the current slot, works out the scale and copies the pixels into a
 * cleared target. Each frame slot and the drawing state have their own mutex, while the conversion
 * buffers and the spare targets have none and rely on all drawing staying on one thread. A layer
 * has to come from Create, which connects it to the loop; one built by the constructor alone gets
 * no passes.
 */
#include "gui/mainwindow/controls/KLOpenGLLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include "codec/imaging/ImagePrimitives.h"
#include "codec/imaging/PngFile.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/colors/KLColor.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kBitsPerPixel = 32;
constexpr std::uint32_t kYuvsBitsPerPixel = 16;
constexpr int kChannels = 4;
// Drawn bitmaps kept for reuse: the one a desktop view may still paint
// while the next is drawn, and one more.
constexpr std::size_t kSpareTargets = 2;

std::uint32_t ClearPixel()
{
    // Packed as 0xAARRGGBB, which a little-endian machine stores as blue, green, red, alpha, the
    // byte order of the frames. If the colour name is not found, opaque black is used, 0xFF000000.
    const Color color =
        KLColor::ColorWithName(KLColorWidgetVideoClearColor).value_or(Color{"", 0, 0, 0, 255});
    return std::uint32_t{color.alpha} << 24 | std::uint32_t{color.red} << 16 |
           std::uint32_t{color.green} << 8 | color.blue;
}

std::uint32_t Truncated(double value)
{
    // Converting a negative double to an unsigned type is undefined, so it becomes 0 here, as does
    // NaN, which fails the comparison. 320.9 gives 320.
    return value > 0 ? static_cast<std::uint32_t>(value) : 0;
}

void Clear(klshared::CBitmapBuffer& bitmap, std::uint32_t pixel)
{
    for (std::uint32_t y = 0; y < bitmap.GetHeight(); ++y)
    {
        // Filled row by row, because the stride of a row may be larger than its pixels.
        std::fill_n(bitmap.Pixel32(0, y), bitmap.GetWidth(), pixel);
    }
}

using Shown = std::optional<std::pair<klshared::Dimensions, klshared::Dimensions>>;

bool SameSizes(const Shown& a, const Shown& b)
{
    const auto same = [](const klshared::Dimensions& x, const klshared::Dimensions& y)
    { return x.width == y.width && x.height == y.height; };
    // Two empty values count as the same. When just one is empty the first test fails, so neither
    // is dereferenced without a value.
    return a.has_value() == b.has_value() &&
           (!a || (same(a->first, b->first) && same(a->second, b->second)));
}

// The drawn bitmap for desktop views: the same pixels, kept alive by the
// bitmap, which no one writes after its draw.
std::shared_ptr<const klplatform::ViewBitmap> Described(
    const std::shared_ptr<klshared::CBitmapBuffer>& drawn)
{
    if (!drawn || !drawn->GetData())
    {
        return nullptr;
    }
    auto bitmap = std::make_shared<klplatform::ViewBitmap>();
    bitmap->width = static_cast<int>(drawn->GetWidth());
    bitmap->height = static_cast<int>(drawn->GetHeight());
    bitmap->stride = static_cast<int>(drawn->GetStride());
    // This pointer leads to the pixels but shares ownership of the whole bitmap. It thereby raises
    // the bitmap's use count, which ClearedTarget reads to learn whether a view may still be
    // painting it.
    bitmap->data = std::shared_ptr<const std::uint8_t>(drawn, drawn->GetData());
    return bitmap;
}

}  // namespace

std::shared_ptr<KLOpenGLLayer> KLOpenGLLayer::Create(const klplatform::WindowFrame& frame,
                                                     klplatform::MainLoop& loop)
{
    auto layer = std::make_shared<KLOpenGLLayer>(frame, loop);
    // The observer needs a shared pointer to the layer, which does not exist yet inside the
    // constructor. The delegate is set before Start so that the first pass already finds it.
    layer->m_observer.SetDelegate(std::static_pointer_cast<klui::KLRunLoopObserverDelegate>(layer));
    layer->m_observer.Start();
    return layer;
}

KLOpenGLLayer::KLOpenGLLayer(const klplatform::WindowFrame& frame, klplatform::MainLoop& loop)
    : HeadlessView("Video"), m_observer(loop), m_clearPixel(ClearPixel())
{
    // The base setter is enough here: m_needsReshape starts out true, so the first draw works out
    // the geometry anyway.
    HeadlessView::SetFrame(frame);
}

KLOpenGLLayer::~KLOpenGLLayer()
{
    m_observer.Stop();
}

void KLOpenGLLayer::SetNextPixelBuffer(PixelBuffer buffer)
{
    PixelBuffer replaced;
    std::lock_guard<std::mutex> lock(m_nextBufferGuard);
    // The replaced frame is released after the lock (declared before it).
    replaced = std::move(m_nextPixelBuffer);
    m_nextPixelBuffer = std::move(buffer);
}

KLOpenGLLayer::PixelBuffer KLOpenGLLayer::CopyNextPixelBuffer() const
{
    std::lock_guard<std::mutex> lock(m_nextBufferGuard);
    return m_nextPixelBuffer;
}

void KLOpenGLLayer::SetCurrentPixelBuffer(PixelBuffer buffer)
{
    // Declared before the lock, so it is destroyed after it: if this was the last reference, the
    // frame's memory is freed with the mutex already released.
    PixelBuffer replaced;
    std::lock_guard<std::mutex> lock(m_currentBufferGuard);
    replaced = std::move(m_currentPixelBuffer);
    m_currentPixelBuffer = std::move(buffer);
}

KLOpenGLLayer::PixelBuffer KLOpenGLLayer::CopyCurrentPixelBuffer() const
{
    std::lock_guard<std::mutex> lock(m_currentBufferGuard);
    return m_currentPixelBuffer;
}

bool KLOpenGLLayer::AdvanceBuffer()
{
    PixelBuffer next = CopyNextPixelBuffer();
    if (!next)
    {
        return false;
    }
    // Frames are compared by pointer, not by content. Setting the shown buffer again, even with
    // other pixels in it, does not count as a new frame.
    if (CopyCurrentPixelBuffer() == next)
    {
        return false;
    }
    SetCurrentPixelBuffer(std::move(next));
    // A frame set since the copy goes with this one: at most one frame lost.
    SetNextPixelBuffer(nullptr);
    return true;
}

bool KLOpenGLLayer::CanDraw() const
{
    {
        // The state lock ends with this block, before the frame locks are taken. No method here
        // holds two of the three locks at once, so there is no lock order to keep.
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_needsReshape)
        {
            return true;
        }
    }
    const PixelBuffer next = CopyNextPixelBuffer();
    return next && next != CopyCurrentPixelBuffer();
}

void KLOpenGLLayer::SetNeedsReshape()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_needsReshape = true;
}

void KLOpenGLLayer::SetNeedsContextReset()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // CanDraw does not look at this flag, so the new context is made along with the next frame or
    // reshape.
    m_needsContextReset = true;
}

int KLOpenGLLayer::ContextsMade() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_contextsMade;
}

bool KLOpenGLLayer::SetupContext()
{
    const auto window = GetWindow();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!window)
    {
        // Without a window there is no screen and so no colour space to
        // draw in.
        if (!m_loggedNoWindow)
        {
            m_loggedNoWindow = true;
            klhelper::Log(L"KLOpenGLLayer: the video view is in no window, nothing is drawn",
                          klhelper::LogLevelWarning);
        }
        // m_needsReshape stays set on this path, so each pass tries again until the layer is in a
        // window.
        return false;
    }
    // A context is just this flag and a count; no graphics resource is held that would need
    // releasing.
    m_hasContext = true;
    ++m_contextsMade;
    m_needsContextReset = false;
    return true;
}

void KLOpenGLLayer::Draw()
{
    bool setUp = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        setUp = m_hasContext && !m_needsContextReset;
    }
    if (!setUp && !SetupContext())
    {
        return;
    }
    const klplatform::WindowFrame bounds = GetFrame();
    const std::uint32_t width = Truncated(bounds.width);
    const std::uint32_t height = Truncated(bounds.height);
    auto target = ClearedTarget(width, height);

    const bool advanced = AdvanceBuffer();
    bool reshape = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        reshape = m_needsReshape;
    }
    const PixelBuffer current = CopyCurrentPixelBuffer();
    std::optional<std::pair<klshared::Dimensions, klshared::Dimensions>> shown;
    // An advanced frame or a due reshape is what brings the frame into the new target. Otherwise
    // `shown` stays empty and the target keeps only the clear colour.
    if ((advanced || reshape) && current && current->GetData())
    {
        shown = ReshapeFor(*current, width, height);
    }
    if (shown)
    {
        DrawFrame(*current, *target);
    }
    else if (!current)
    {
        // Without a frame there is no geometry to redo: the cleared layer
        // stays until a frame arrives (whose new size reshapes anyway).
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_needsReshape = false;
    }

    const auto window = GetWindow();
    bool installSnapshot = false;
    bool printsAsBefore = false;
    // Made before the block below moves `target` into m_drawn and leaves it null.
    const auto described = Described(target);
    std::shared_ptr<klshared::CBitmapBuffer> previous;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Has to be compared before m_drawn and m_shown are replaced. The first draw never counts
        // as printing as before, since m_drawn is still null.
        printsAsBefore = m_drawn && SameSizes(m_shown, shown);
        previous = std::exchange(m_drawn, std::move(target));
        m_described = described;
        m_shown = shown;
        installSnapshot = window && !m_snapshotInstalled;
        m_snapshotInstalled = m_snapshotInstalled || installSnapshot;
    }
    // At most two earlier bitmaps are kept. When both places are taken, this one is let go here
    // and lives on only as long as a view or a snapshot holds it.
    if (previous && m_spareTargets.size() < kSpareTargets)
    {
        m_spareTargets.push_back(std::move(previous));
    }
    // Runs after the unlock, so the window is not called with the state lock held.
    if (installSnapshot)
    {
        InstallSnapshotHandler(*window);
    }
    // The next frame of a steady stream prints as the last one did: the
    // desktop views redraw this view alone, not the window it is in.
    if (printsAsBefore && window)
    {
        window->ViewBitmapChanged(GetID(), described);
        return;
    }
    StateChanged();
}

std::shared_ptr<klshared::CBitmapBuffer> KLOpenGLLayer::ClearedTarget(std::uint32_t width,
                                                                      std::uint32_t height)
{
    std::shared_ptr<klshared::CBitmapBuffer> target;
    for (auto spare = m_spareTargets.begin(); spare != m_spareTargets.end(); ++spare)
    {
        // Only this list holds it: no view paints it and no snapshot reads
        // it, and nothing can take it from here.
        if (spare->use_count() == 1)
        {
            target = std::move(*spare);
            // Erasing invalidates the iterator, so the loop must end right after it.
            m_spareTargets.erase(spare);
            break;
        }
    }
    // After a resize, a spare of the old size has already left the list and is dropped here, so
    // outdated sizes do not stay in it.
    if (!target || target->GetWidth() != width || target->GetHeight() != height)
    {
        target = std::make_shared<klshared::CBitmapBuffer>(
            width, height, kBitsPerPixel, 0, klshared::Dimensions{width, height},
            klshared::CBitmapBuffer::ColorFormat::Default);
    }
    // Reused targets need this as much as new ones: the frame may cover only part of the target,
    // and the previous picture would show around it.
    Clear(*target, m_clearPixel);
    return target;
}

std::pair<klshared::Dimensions, klshared::Dimensions> KLOpenGLLayer::ReshapeFor(
    const klshared::CBitmapBuffer& frame, std::uint32_t width, std::uint32_t height)
{
    const std::pair<float, float> size{static_cast<float>(frame.GetWidth()),
                                       static_cast<float>(frame.GetHeight())};
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // With a first frame of 640x480 the last size is still 0x0, so the flag stays true after this
    // call. At the next draw the sizes match and it turns false, which ends the extra passes.
    m_needsReshape = m_needsReshape || size != m_lastFrameSize;
    if (m_needsReshape)
    {
        // A new frame size takes one more reshape at the next draw.
        m_needsReshape = size != m_lastFrameSize;
        m_scale = 1;
        // A frame without width or height keeps scale 1, which avoids dividing by zero.
        if (std::fabs(size.first) >= kEpsilon && std::fabs(size.second) >= kEpsilon)
        {
            // The smaller ratio keeps the whole frame inside the layer. For 640x480 in a 320x300
            // layer it is min(0.5, 0.625) = 0.5, so the picture is 320x240 and 60 rows above it
            // stay clear.
            m_scale = std::min(width / static_cast<double>(size.first),
                               height / static_cast<double>(size.second));
        }
        m_lastFrameSize = size;
    }
    // DrawFrame rounds the same way. Both have to change together, or the printed size would
    // differ from the drawn one.
    return std::make_pair(
        frame.GetDimensions(),
        klshared::Dimensions{static_cast<std::uint32_t>(std::lround(frame.GetWidth() * m_scale)),
                             static_cast<std::uint32_t>(std::lround(frame.GetHeight() * m_scale))});
}

void KLOpenGLLayer::InstallSnapshotHandler(klplatform::HeadlessWindow& window)
{
    // The window keeps the handler, so a strong pointer in it would keep the layer alive. Once the
    // layer is gone, a snapshot request returns false.
    const std::weak_ptr<KLOpenGLLayer> weak =
        std::static_pointer_cast<KLOpenGLLayer>(shared_from_this());
    window.SetSnapshotHandler(
        [weak](const std::string& path)
        {
            const auto self = weak.lock();
            return self && self->WriteSnapshot(path);
        });
}

// The frame scaled by the current scale, its lower left corner at the
// target's lower left corner; what lies beyond the target is cut off.
void KLOpenGLLayer::DrawFrame(const klshared::CBitmapBuffer& frame, klshared::CBitmapBuffer& target)
{
    double scale = 1;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        scale = m_scale;
    }
    const auto drawnWidth = static_cast<std::uint32_t>(std::lround(frame.GetWidth() * scale));
    const auto drawnHeight = static_cast<std::uint32_t>(std::lround(frame.GetHeight() * scale));
    const bool yuvs = frame.GetColorFormat() == klshared::CBitmapBuffer::ColorFormat::Yuvs;
    // In these cases the target stays as cleared. A very flat frame can round to no rows: 1000x1
    // at scale 0.32 gives a height of 0. The depth test protects the reads below, which count on 2
    // bytes a pixel for 4:2:2 and 4 otherwise.
    if (drawnWidth == 0 || drawnHeight == 0 ||
        frame.GetBitsPerPixel() != (yuvs ? kYuvsBitsPerPixel : kBitsPerPixel))
    {
        return;
    }
    // `pixels` and `step` describe the latest stage of the picture: the frame, its converted form
    // or its scaled form. Each stage must replace both, because the row copy at the end uses them
    // as a pair.
    const std::uint8_t* pixels = frame.GetData();
    std::size_t step = frame.GetStride();
    // A video picture in 4:2:2 is turned into 32-bit pixels when it is
    // drawn, so that a picture replaced before its pass costs nothing here.
    if (yuvs)
    {
        step = std::size_t{frame.GetWidth()} * kChannels;
        m_converted.resize(step * frame.GetHeight());
        klshared::imaging::Yuy2ToBgra(frame.GetData(), frame.GetStride(), m_converted.data(), step,
                                      frame.GetWidth(), frame.GetHeight());
        pixels = m_converted.data();
    }
    if (drawnWidth != frame.GetWidth() || drawnHeight != frame.GetHeight())
    {
        // Scaled rows are packed without padding: 320 pixels take 1280 bytes.
        const std::size_t scaledStep = std::size_t{drawnWidth} * kChannels;
        m_scaled.resize(scaledStep * drawnHeight);
        m_scaler.Scale(pixels, step, frame.GetWidth(), frame.GetHeight(), m_scaled.data(),
                       scaledStep, drawnWidth, drawnHeight);
        pixels = m_scaled.data();
        step = scaledStep;
    }
    // Image row r lies at target row (target height − drawn height + r),
    // counted from the top.
    const std::int64_t offset =
        static_cast<std::int64_t>(target.GetHeight()) - static_cast<std::int64_t>(drawnHeight);
    // Limits each copy to the narrower of picture and target, so a picture that is too wide loses
    // columns on the right instead of writing past the row.
    const std::uint32_t columns = std::min(drawnWidth, target.GetWidth());
    for (std::uint32_t row = 0; row < drawnHeight; ++row)
    {
        // Signed, because a picture higher than the target starts above it: 240 rows in a target
        // of 200 give an offset of -40, and image rows 0 to 39 are skipped.
        const std::int64_t targetRow = offset + row;
        if (targetRow < 0)
        {
            continue;
        }
        std::memcpy(target.Row(static_cast<std::uint32_t>(targetRow)), pixels + row * step,
                    std::size_t{columns} * kChannels);
    }
}

std::shared_ptr<const klshared::CBitmapBuffer> KLOpenGLLayer::GetDrawnBitmap() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_drawn;
}

bool KLOpenGLLayer::WriteSnapshot(const std::string& path) const
{
    // This reference keeps the bitmap from being drawn into again while the file is written, which
    // happens without the state lock.
    const auto drawn = GetDrawnBitmap();
    if (!drawn)
    {
        klhelper::Log(L"KLOpenGLLayer: no snapshot, nothing has been drawn yet",
                      klhelper::LogLevelWarning);
        return false;
    }
    return klshared::WriteBitmapAsPng(*drawn, path);
}

void KLOpenGLLayer::SetFrame(const klplatform::WindowFrame& frame)
{
    HeadlessView::SetFrame(frame);
    // Makes the next pass draw even when no new frame has come, into a target of the new size.
    SetNeedsReshape();
}

std::optional<std::pair<std::string, std::string>> KLOpenGLLayer::PrintedLine() const
{
    const std::string kind = GetKind();
    std::lock_guard<std::mutex> lock(m_stateMutex);
    std::ostringstream value;
    // "not drawn" holds until the first draw. "no frame" means a draw took place but showed only
    // the clear colour.
    if (!m_drawn)
    {
        value << "not drawn";
    }
    else if (!m_shown)
    {
        value << "no frame";
    }
    else
    {
        value << m_shown->first.width << "x" << m_shown->first.height << " drawn "
              << m_shown->second.width << "x" << m_shown->second.height << " at 0,0";
    }
    return std::make_pair(kind, value.str());
}

void KLOpenGLLayer::Describe(klplatform::ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = klplatform::ViewKind::Bitmap;
    description.fill = KLColorWidgetVideoClearColor;
    // The description shares the pixels with the layer instead of copying them. Its bitmap is null
    // until the first draw.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    description.bitmap = m_described;
}

void KLOpenGLLayer::RunLoopDidCall(klui::KLRunLoopObserver&)
{
    // This test must come before Draw: with neither a new frame nor a reshape due, Draw would
    // replace the shown picture with a cleared one.
    if (CanDraw())
    {
        Draw();
    }
}

}  // namespace klgui
