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
    // `stride` bytes apart.
    struct Pixels
    {
        const std::uint8_t* data = nullptr;
        int width = 0;
        int height = 0;
        int stride = 0;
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
