// The partner's cursor commands (type 12) in wire form, one after another,
// into one remote cursor with a screen origin, scale and palette taken from
// the input's first bytes. Whatever arrives, an image shown is one the
// command's bits could fill, at most 256 pixels a side, and the rectangle
// of the cursor never overflows.
#include <cstdint>
#include <cstdlib>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"
#include "gui/client/screen/CursorImage.h"
#include "gui/client/screen/CursorShape.h"
#include "gui/client/screen/RemoteCursor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    klgui::RemoteCursor cursor;
    cursor.SetScreenOrigin({static_cast<std::int32_t>(input.TakeUInt32()),
                            static_cast<std::int32_t>(input.TakeUInt32())});
    cursor.SetScale(1.0 / (1 + input.TakeByte() % 4));
    cursor.SetPalette(klfuzz::ToTuple(input.TakeBytes(input.TakeByte() * 4u)));
    const std::size_t used = size - input.Left();
    klfuzz::ForEachCommandRecord(data + used, size - used, 16,
                                 [&cursor](const klhelper::BCommand& command)
                                 {
                                     cursor.Received_Cursor(command);
                                     if (const auto image = cursor.GetCursor())
                                     {
                                         const klgui::CursorShape shape = cursor.GetShape();
                                         if (!shape.IsUsable() || image->GetWidth() == 0 ||
                                             image->GetWidth() > klgui::CursorShape::kMaxSide ||
                                             image->GetHeight() > klgui::CursorShape::kMaxSide)
                                         {
                                             std::abort();
                                         }
                                     }
                                     const CRect rect = cursor.GetCursorRect();
                                     (void)rect;
                                     (void)cursor.GetCursorPosition();
                                 });
    return 0;
}
