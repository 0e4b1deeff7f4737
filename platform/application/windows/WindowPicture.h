#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace klplatform
{

// A rectangle of a picture in pixels, origin top left.
struct PictureRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const PictureRect& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

// Where a view shows a picture of `width` × `height` pixels in an area of
// `areaWidth` × `areaHeight` (origin top left, both): at actual pixels from
// the area's top left, or scaled to fit the area with its aspect kept,
// never above actual pixels (the factor is the smaller of the two sides'
// and at most 1, the shown size truncated to whole pixels), centred, with
// the rest of the area a letterbox.
class PictureFit
{
public:
    PictureFit() = default;
    PictureFit(int width, int height, int areaWidth, int areaHeight, bool scaled);

    bool IsScaled() const { return m_scaled; }
    double GetScale() const { return m_scale; }
    // The shown picture within the area.
    const PictureRect& GetShown() const { return m_shown; }

    // The picture's pixel (from its top left) under a point of the area;
    // false in the letterbox or when nothing is shown. Scaled, the pixel
    // is the point's distance from the shown corner times the picture's
    // size over the shown size, rounded down.
    bool ToPicture(double x, double y, int& pictureX, int& pictureY) const;
    // The area's whole pixels that show any part of the picture's rectangle
    // (clipped to the shown picture).
    PictureRect ToArea(const PictureRect& rect) const;

private:
    int m_width = 0;
    int m_height = 0;
    bool m_scaled = false;
    double m_scale = 1.0;
    PictureRect m_shown;
};

// A picture that a window shows live (the partner's screen): a bitmap that
// its painter changes, and word of each change with the rectangles it
// touched, so that a view redraws only those.
//
// Threads: the painter paints and calls Updated on its own thread; a view
// reads the pixels from any thread through ReadPixels, which holds the
// painter off while the reader runs. Update handlers run on the painter's
// thread and must only hand the rectangles on (no reading of the pixels
// there, no calls back into the painter).
class WindowPicture
{
public:
    // 32 bits a pixel, bytes blue, green, red, unused; rows from the top,
    // `stride` bytes apart. With `hasAlpha` the fourth byte is the pixel's
    // opacity (not premultiplied) and a view shows what lies below through
    // it (a see-through overlay).
    struct Pixels
    {
        const std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
        bool hasAlpha = false;
    };
    using Reader = std::function<void(const Pixels&)>;
    using UpdateHandler = std::function<void(const std::vector<PictureRect>&)>;

    virtual ~WindowPicture() = default;

    // Runs `reader` with the current pixels while the painter waits; false
    // (the reader does not run) while there is no picture in that form yet.
    virtual bool ReadPixels(const Reader& reader) const = 0;

    // Handlers of changes; the number removes the handler again. Nothing is
    // called for a handler after RemoveUpdateHandler returned.
    int AddUpdateHandler(UpdateHandler handler);
    void RemoveUpdateHandler(int id);

    // The painter changed these rectangles (all of the picture after a new
    // size: one rectangle over the whole).
    void Updated(const std::vector<PictureRect>& rects);

private:
    // Held while a handler runs, so that a removal waits for it.
    std::recursive_mutex m_handlersMutex;
    std::map<int, UpdateHandler> m_handlers;
    int m_nextId = 1;
};

}  // namespace klplatform
