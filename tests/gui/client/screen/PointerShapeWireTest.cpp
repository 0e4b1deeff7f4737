#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"
#include "gui/client/screen/CursorImage.h"
#include "gui/client/screen/RemoteCursor.h"
#include "ipc/desktop/input/PointerCommand.h"

namespace klgui
{
namespace
{

// The desktop process's X pointer shape as the remote screen's cursor reads
// it: the same pixels with straight alpha, rows from the top, the hot spot
// and the position.
TEST(PointerShapeWireTest, AnXPointerShapeReachesTheRemoteCursorAsItsPixels)
{
    klplatform::PointerShape shape;
    shape.serial = 7;
    shape.width = 3;
    shape.height = 2;
    shape.hotSpotX = 1;
    shape.hotSpotY = 1;
    // Premultiplied, as XFIXES hands them: opaque red, half-covered white,
    // transparent; then a grey, opaque black and a quarter-covered blue.
    shape.pixels = {0xFFFF0000, 0x80808080, 0x00000000, 0xFF808080, 0xFF000000, 0x40000040};
    klhelper::BCommand command(klshared::cursorcommand::kType, 4, nullptr);
    klshared::WritePointerShape(command, shape);
    klshared::WritePointerPosition(command, 300, 200);

    RemoteCursor cursor;
    const RemoteCursor::Change change = cursor.Received_Cursor(command);
    EXPECT_TRUE(change.shape);
    EXPECT_TRUE(change.position);
    const auto image = cursor.GetCursor();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 3u);
    ASSERT_EQ(image->GetHeight(), 2u);
    EXPECT_EQ(image->GetHotSpotX(), 1);
    EXPECT_EQ(image->GetHotSpotY(), 1);
    const std::uint32_t expected[2][3] = {{0xFFFF0000, 0x80FFFFFF, 0x00000000},
                                          {0xFF808080, 0xFF000000, 0x400000FF}};
    for (std::uint32_t y = 0; y < 2; ++y)
    {
        for (std::uint32_t x = 0; x < 3; ++x)
        {
            SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
            EXPECT_EQ(*image->GetPixels()->Pixel32(x, y), expected[y][x]);
        }
    }
}

TEST(PointerShapeWireTest, AShapeLargerThanAPartnerTakesIsCutToItsLargestSide)
{
    klplatform::PointerShape shape;
    shape.width = 300;
    shape.height = 2;
    shape.pixels.assign(600, 0xFF00FF00);
    klhelper::BCommand command(klshared::cursorcommand::kType, 4, nullptr);
    klshared::WritePointerShape(command, shape);
    RemoteCursor cursor;
    EXPECT_TRUE(cursor.Received_Cursor(command).shape);
    const auto image = cursor.GetCursor();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 256u);
    EXPECT_EQ(*image->GetPixels()->Pixel32(255, 1), 0xFF00FF00u);
}

}  // namespace
}  // namespace klgui
