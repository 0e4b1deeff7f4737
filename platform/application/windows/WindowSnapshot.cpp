#include "platform/application/windows/WindowSnapshot.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace window_snapshot
{

// Larger windows than any screen are refused rather than allocated.
constexpr double kLargestSide = 16384;

struct Premultiplied
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

Premultiplied Unpack(std::uint32_t argb)
{
    const double alpha = ((argb >> 24) & 0xff) / 255.0;
    return {((argb >> 16) & 0xff) * alpha, ((argb >> 8) & 0xff) * alpha, (argb & 0xff) * alpha,
            alpha};
}

std::uint8_t Channel(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

// The source pixel at a point of the picture's own pixel grid, bilinear
// between the four nearest pixel centres (the edges repeat).
Premultiplied Sample(const PicturePixels& pixels, double x, double y)
{
    const double sx = std::clamp(x - 0.5, 0.0, pixels.width - 1.0);
    const double sy = std::clamp(y - 0.5, 0.0, pixels.height - 1.0);
    const int x0 = static_cast<int>(sx);
    const int y0 = static_cast<int>(sy);
    const int x1 = std::min(x0 + 1, pixels.width - 1);
    const int y1 = std::min(y0 + 1, pixels.height - 1);
    const double fx = sx - x0;
    const double fy = sy - y0;
    const Premultiplied corners[4] = {Unpack(pixels.At(x0, y0)), Unpack(pixels.At(x1, y0)),
                                      Unpack(pixels.At(x0, y1)), Unpack(pixels.At(x1, y1))};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    Premultiplied result;
    for (int i = 0; i < 4; ++i)
    {
        result.red += corners[i].red * weights[i];
        result.green += corners[i].green * weights[i];
        result.blue += corners[i].blue * weights[i];
        result.alpha += corners[i].alpha * weights[i];
    }
    return result;
}

// The pixels laid over `target` at the rectangle of the window's pixel
// rows from the top (`left`, `top`, `width`, `height` in pixels).
void DrawOver(PicturePixels& target, const PicturePixels& pixels, long left, long top, long width,
              long height)
{
    if (width <= 0 || height <= 0)
    {
        return;
    }
    const long fromX = std::max(left, 0L);
    const long toX = std::min(left + width, static_cast<long>(target.width));
    const long fromY = std::max(top, 0L);
    const long toY = std::min(top + height, static_cast<long>(target.height));
    const double scaleX = static_cast<double>(pixels.width) / width;
    const double scaleY = static_cast<double>(pixels.height) / height;
    for (long y = fromY; y < toY; ++y)
    {
        for (long x = fromX; x < toX; ++x)
        {
            const Premultiplied source =
                Sample(pixels, (x - left + 0.5) * scaleX, (y - top + 0.5) * scaleY);
            std::uint32_t& out = target.argb[static_cast<std::size_t>(y) * target.width + x];
            const Premultiplied below = Unpack(out);
            const double keep = 1 - source.alpha;
            const double alpha = source.alpha + below.alpha * keep;
            if (alpha <= 0)
            {
                out = 0;
                continue;
            }
            const auto blend = [&](double over, double under)
            { return Channel((over + under * keep) / alpha); };
            out = (std::uint32_t{Channel(alpha * 255)} << 24) |
                  (std::uint32_t{blend(source.red, below.red)} << 16) |
                  (std::uint32_t{blend(source.green, below.green)} << 8) |
                  blend(source.blue, below.blue);
        }
    }
}

// `originX`, `originY`: the view's superview's lower left corner in window
// points, origin bottom left.
void DrawView(PicturePixels& target, const ViewDescription& view, double originX, double originY)
{
    if (view.hidden || !view.frame)
    {
        return;
    }
    const double x = originX + view.frame->x;
    const double y = originY + view.frame->y;
    if (view.kind == ViewKind::PixelPicture && view.pixels && view.pixels->IsWhole())
    {
        const long left = std::lround(x);
        const long top = std::lround(target.height - (y + view.frame->height));
        DrawOver(target, *view.pixels, left, top, std::lround(view.frame->width),
                 std::lround(view.frame->height));
    }
    if (view.kind == ViewKind::Table && view.rowHeight > 0)
    {
        // Rows run down from below the header; a cell's frames are in its
        // row's coordinates. Rows below the table's frame are not drawn.
        for (std::size_t i = 0; i < view.rows.size(); ++i)
        {
            const auto& cell = view.rows[i].cell;
            const double rowBottom =
                y + view.frame->height - view.headerHeight - (i + 1) * view.rowHeight;
            if (rowBottom < y)
            {
                break;
            }
            if (!cell || !cell->leading.pixels || !cell->leading.pixels->IsWhole())
            {
                continue;
            }
            const WindowFrame& frame = cell->leading.frame;
            const long left = std::lround(x + frame.x);
            const long top = std::lround(target.height - (rowBottom + frame.y + frame.height));
            DrawOver(target, *cell->leading.pixels, left, top, std::lround(frame.width),
                     std::lround(frame.height));
        }
    }
    for (const auto& child : view.children)
    {
        DrawView(target, child, x, y);
    }
}

// Gives `snapshot` the size rounded to whole pixels; false (and no size)
// for one below a pixel or larger than any screen.
bool SizeSnapshot(PicturePixels& snapshot, double pointWidth, double pointHeight)
{
    const double width = std::round(pointWidth);
    const double height = std::round(pointHeight);
    if (!(width >= 1 && height >= 1 && width <= kLargestSide && height <= kLargestSide))
    {
        return false;
    }
    snapshot.width = static_cast<int>(width);
    snapshot.height = static_cast<int>(height);
    return true;
}

}  // namespace window_snapshot

PicturePixels DrawWindowSnapshot(const WindowState& window)
{
    PicturePixels snapshot;
    if (!window_snapshot::SizeSnapshot(snapshot, window.frame.width, window.frame.height))
    {
        return snapshot;
    }
    const std::uint32_t background =
        (std::uint32_t{window_snapshot::Channel(
             std::clamp(window.appearance.backgroundAlpha, 0.0, 1.0) * 255)}
         << 24) |
        0xffffffu;
    snapshot.argb.assign(static_cast<std::size_t>(snapshot.width) * snapshot.height, background);
    // The content view lies over the whole window; its subviews at their
    // frames.
    for (const auto& child : window.content.children)
    {
        window_snapshot::DrawView(snapshot, child, 0, 0);
    }
    return snapshot;
}

PicturePixels DrawViewSnapshot(const ViewDescription& view)
{
    PicturePixels snapshot;
    if (view.hidden || !view.frame ||
        !window_snapshot::SizeSnapshot(snapshot, view.frame->width, view.frame->height))
    {
        return snapshot;
    }
    snapshot.argb.assign(static_cast<std::size_t>(snapshot.width) * snapshot.height, 0);
    // Placed so that the view's own lower left corner is the picture's.
    window_snapshot::DrawView(snapshot, view, -view.frame->x, -view.frame->y);
    return snapshot;
}

bool WritePicturePng(const PicturePixels& pixels, const std::string& path, std::string& why)
{
    if (!pixels.IsWhole())
    {
        why = "the window has no size to draw";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(pixels.width);
    image.height = static_cast<png_uint_32>(pixels.height);
    // Words 0xAARRGGBB lie in memory as blue, green, red, alpha on this
    // (little-endian) machine.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are little-endian");
    image.format = PNG_FORMAT_BGRA;
    // Written beside the file and renamed into place, so that whoever
    // waits for the file never reads half of it.
    const std::string writing = path + ".writing";
    errno = 0;
    if (png_image_write_to_file(&image, writing.c_str(), 0, pixels.argb.data(),
                                static_cast<png_int_32>(pixels.width * 4), nullptr) == 0)
    {
        const int error = errno;
        why = error != 0 ? std::string(std::strerror(error)) : std::string(image.message);
        png_image_free(&image);
        std::remove(writing.c_str());
        return false;
    }
    if (std::rename(writing.c_str(), path.c_str()) != 0)
    {
        why = std::strerror(errno);
        std::remove(writing.c_str());
        return false;
    }
    return true;
}

}  // namespace klplatform
