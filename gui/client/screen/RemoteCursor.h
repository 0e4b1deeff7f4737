#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"
#include "gui/client/screen/CursorShape.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CursorImage;

// The partner's mouse pointer as one remote screen shows it: the last shape
// and position of the partner's cursor commands (type 12), and the image
// this computer shows for it. The remote screen owns one.
//
// Threads: cursor commands and the image on the main thread; the display
// parameters set the screen origin, scale and palette on the session's
// client thread. Everything is under one mutex, and no call leaves the
// object.
class RemoteCursor
{
public:
    struct Position
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    // What a cursor command changed.
    struct Change
    {
        bool shape = false;
        bool position = false;
    };

    RemoteCursor() = default;
    RemoteCursor(const RemoteCursor&) = delete;
    RemoteCursor& operator=(const RemoteCursor&) = delete;

    // The partner's cursor command: position (6, 7), hot spot (4, 5), and a
    // new shape (mask 2 and 3, colour 0 and 1). A shape that cannot be drawn
    // (see CursorShape::IsUsable) is dropped with a log line and the previous
    // one stays. Once a shape is known, every command rebuilds the image.
    Change Received_Cursor(const klhelper::BCommand& command);

    void SetScreenOrigin(Position origin);
    Position GetScreenOrigin() const;
    void SetPalette(const klhelper::ByteArrayTuple& palette);
    klhelper::ByteArrayTuple GetPalette() const;
    void SetScale(double scale);
    double GetScale() const;

    // The pointer's position in the partner's virtual desktop.
    Position GetPosition() const;
    CursorShape GetShape() const;
    // The cursor image in the remote screen's bitmap (top-left origin);
    // empty before the first shape.
    CRect GetCursorRect() const;
    // The top-left corner of GetCursorRect.
    Position GetCursorPosition() const;
    // The image shown for the partner's cursor; none before the first shape.
    std::shared_ptr<const CursorImage> GetCursor() const;

private:
    void ShapeChangedLocked();
    CRect CursorRectLocked() const;

    mutable std::mutex m_mutex;
    CursorShape m_shape;
    bool m_parameter8 = false;
    bool m_hasShape = false;
    bool m_alpha = false;
    Position m_screenOrigin;
    Position m_position;
    klhelper::ByteArrayTuple m_palette;
    double m_scale = 1.0;
    std::uint8_t m_parameter10 = 0;
    // The last shape's digest, logged when it changes.
    std::uint32_t m_shapeDigest = 0;
    std::shared_ptr<const CursorImage> m_image;
};

}  // namespace klgui
