/*
 * Feeds hand-built cursor commands to a RemoteCursor and checks the image, rectangle, hot spot and
 * change flags it gives back. InfoHeader and ShapeCommand lay out the bitmap headers and bits as
 * command parameters, Received_Cursor takes the command in, and GetCursor or GetShape shows the
 * outcome. Bits go in with their rows bottom-up, while ImagePixel counts from the top, so the
 * first row sent is the last row checked. Two tests compare with outside tools instead: cursor
 * files made by icotool and decoded by Pillow, and the Windows headers as a cross compiler sees
 * them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/bitmap/BitmapInfoHeader.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/CursorCommand.h"
#include "gui/client/screen/CursorImage.h"
#include "gui/client/screen/RemoteCursor.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
namespace Header = klshared::BitmapInfoHeader;
namespace cursorcommand = klshared::cursorcommand;

// Returns a zero-filled header of the given length with only five fields written. The size field
// says 40 whatever the real length is, so tests can send headers that are longer or shorter than
// they claim. The length must be at least 16, because the bit count ends there.
std::vector<std::uint8_t> InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                     std::size_t size)
{
    std::vector<std::uint8_t> header(size);
    Header::Write32(header.data(), Header::kSizeOffset, 40);
    Header::Write32(header.data(), Header::kWidthOffset, static_cast<std::uint32_t>(width));
    Header::Write32(header.data(), Header::kHeightOffset, static_cast<std::uint32_t>(height));
    Header::SetPlanes(header.data(), 1);
    Header::SetBitCount(header.data(), bits);
    return header;
}

void AddBytes(BCommand& command, std::uint8_t number, const std::vector<std::uint8_t>& bytes)
{
    command.AddParam(number, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// A cursor command with a shape: mask (and colour) bits with their headers.
BCommand ShapeCommand(std::int32_t width, std::int32_t maskHeight,
                      const std::vector<std::uint8_t>& mask,
                      const std::vector<std::uint8_t>* colour = nullptr,
                      std::uint16_t colourBits = 32, std::size_t maskHeaderBytes = 48)
{
    // The same height goes into both headers. Without colour bits the mask holds XOR and AND rows,
    // so callers pass twice the height of the picture; with colour bits the mask is AND rows alone
    // and callers pass the plain height.
    BCommand command(cursorcommand::kType, 4, nullptr);
    AddBytes(command, cursorcommand::kParamMaskHeader,
             InfoHeader(width, maskHeight, 1, maskHeaderBytes));
    AddBytes(command, cursorcommand::kParamMaskBits, mask);
    if (colour)
    {
        AddBytes(command, cursorcommand::kParamColourHeader,
                 InfoHeader(width, maskHeight, colourBits, 52));
        AddBytes(command, cursorcommand::kParamColourBits, *colour);
    }
    return command;
}

// The image's pixel at (x, y), y counted from the top.
std::uint32_t ImagePixel(const CursorImage& image, std::uint32_t x, std::uint32_t y)
{
    return *image.GetPixels()->Pixel32(x, y);
}

TEST(RemoteCursorTest, APositionAloneChangesOnlyThePosition)
{
    RemoteCursor cursor;
    BCommand move(cursorcommand::kType, 4, nullptr);
    move.AddParamUInt(cursorcommand::kParamPositionX, 100);
    move.AddParamUInt(cursorcommand::kParamPositionY, 50);
    struct Step
    {
        const char* name;
        bool shape;
        bool position;
    };
    // The same command is sent twice to one cursor. The second time the position equals the stored
    // one, so neither flag is set: a change means a different value, not merely a parameter that
    // arrived.
    for (const Step step : {Step{"moved", false, true}, Step{"again", false, false}})
    {
        SCOPED_TRACE(step.name);
        const RemoteCursor::Change change = cursor.Received_Cursor(move);
        EXPECT_EQ(change.shape, step.shape);
        EXPECT_EQ(change.position, step.position);
    }
    // A position without a shape gives no image, and with no image the rectangle has no size.
    EXPECT_FALSE(cursor.GetCursor());
    EXPECT_TRUE(cursor.GetCursorRect().IsRectEmpty());
}

TEST(RemoteCursorTest, AMonochromeShapeIsHalfItsMaskHigh)
{
    // 32 x 64: XOR rows first, then AND rows; bottom-up.
    std::vector<std::uint8_t> mask(4 * 64, 0);
    // A row of 32 one-bit pixels takes 4 bytes, and the highest bit is the leftmost pixel: 0xC0 is
    // 1100 0000, pixels 0 and 1. The 32 XOR rows fill bytes 0 to 127, so the AND rows start at
    // byte 4 * 32 = 128. Row 0 is the picture's bottom row, found at y = 31 in the image.
    mask[0] = 0xC0;       // XOR row 0 (the bottom): pixels 0 and 1 set
    mask[4 * 32] = 0x80;  // AND row 0: pixel 0 set
    // AND row 1, pixels 0 to 7, with no XOR bits beside them; it is read back at y = 30.
    mask[4 * 32 + 4] = 0xFF;
    RemoteCursor cursor;
    EXPECT_TRUE(cursor.Received_Cursor(ShapeCommand(32, 64, mask)).shape);
    const auto image = cursor.GetCursor();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 32u);
    EXPECT_EQ(image->GetHeight(), 32u);
    EXPECT_EQ(ImagePixel(*image, 0, 31), 0xFF000000u) << "AND and XOR set: black";
    EXPECT_EQ(ImagePixel(*image, 1, 31), 0xFFFFFFFFu) << "only XOR set: white";
    EXPECT_EQ(ImagePixel(*image, 2, 31), 0xFF000000u) << "neither: black";
    EXPECT_EQ(ImagePixel(*image, 3, 30), 0u) << "only AND set: transparent";
}

// The alpha bytes are judged over the whole picture. When all are zero, the mask decides how a
// pixel is drawn; a single one that is not zero makes every pixel count as carrying its own alpha.
TEST(RemoteCursorTest, ColourRowsCarryTheirAlphaOnlyWhenAPixelHasOne)
{
    std::vector<std::uint8_t> mask(4 * 2, 0);
    mask[0] = 0x40;  // pixel 1 of the bottom row: AND set
    std::vector<std::uint8_t> colour(2 * 2 * 4, 0);
    // Colour row 0 is the bottom one, so bytes 0 and 4 are the pixels (0, 1) and (1, 1) of the
    // image.
    Header::Write32(colour.data(), 0, 0x00123456);
    Header::Write32(colour.data(), 4, 0x00102030);
    RemoteCursor cursor;
    ASSERT_TRUE(cursor.Received_Cursor(ShapeCommand(2, 2, mask, &colour)).shape);
    auto image = cursor.GetCursor();
    ASSERT_TRUE(image);
    EXPECT_EQ(ImagePixel(*image, 0, 1), 0xFF123456u) << "opaque";
    // An AND bit over a colour other than black gives the opaque complement: 0xFFFFFF - 0x102030 =
    // 0xEFDFCF.
    EXPECT_EQ(ImagePixel(*image, 1, 1), 0xFFEFDFCFu) << "inverted";
    EXPECT_EQ(ImagePixel(*image, 0, 0), 0xFF000000u);

    // Byte 8 starts the upper row, image pixel (0, 0). Its alpha of 0x80 switches the bottom row
    // as well: those pixels now keep their alpha of 0, and the AND bit no longer inverts pixel 1.
    Header::Write32(colour.data(), 8, 0x80000000);
    cursor.Received_Cursor(ShapeCommand(2, 2, mask, &colour));
    image = cursor.GetCursor();
    EXPECT_EQ(ImagePixel(*image, 0, 1), 0x00123456u) << "copied as it is";
    EXPECT_EQ(ImagePixel(*image, 1, 1), 0x00102030u);
    EXPECT_EQ(ImagePixel(*image, 0, 0), 0x80000000u);
}

TEST(RemoteCursorTest, HeadersAreCutOrPaddedToTheirRecords)
{
    const std::vector<std::uint8_t> mask(4 * 16, 0);
    RemoteCursor cursor;
    // A 60-byte header is longer than the record kept for it. The shape is still taken, and its
    // height of 8 is half the mask's 16 because no colour came with it.
    cursor.Received_Cursor(ShapeCommand(8, 16, mask, nullptr, 32, 60));
    ASSERT_TRUE(cursor.GetShape().maskHeader);
    EXPECT_EQ(cursor.GetShape().height, 8);
    // A header of 20 bytes ends just before the image size field, which therefore has to read as
    // zero and not as leftover bytes of the longer header received before.
    cursor.Received_Cursor(ShapeCommand(8, 16, mask, nullptr, 32, 20));
    const auto shape = cursor.GetShape();
    ASSERT_TRUE(shape.maskHeader);
    EXPECT_EQ(Header::Read32(shape.maskHeader->data(), Header::kImageSizeOffset), 0u);
    EXPECT_EQ(shape.width, 8);
    EXPECT_TRUE(cursor.GetCursor());
}

// The origin is subtracted first, then the scale applied, then the hot spot taken off: (2020 -
// 1920) * 0.5 - 4 = 46 across and (100 - 0) * 0.5 - 4 = 46 down. Neither the hot spot nor the
// picture's 32 pixels are scaled, so the far edges lie at 46 + 32 = 78.
TEST(RemoteCursorTest, TheRectangleFollowsOriginScaleAndHotSpot)
{
    RemoteCursor cursor;
    cursor.SetScreenOrigin({1920, 0});
    cursor.SetScale(0.5);
    BCommand command = ShapeCommand(32, 64, std::vector<std::uint8_t>(4 * 64, 0));
    command.AddParamUInt(cursorcommand::kParamPositionX, 2020);
    command.AddParamUInt(cursorcommand::kParamPositionY, 100);
    command.AddParamUInt(cursorcommand::kParamHotSpotX, 4);
    command.AddParamUInt(cursorcommand::kParamHotSpotY, 4);
    cursor.Received_Cursor(command);
    EXPECT_EQ(cursor.GetCursorRect(), CRect(46, 46, 78, 78));
    EXPECT_EQ(cursor.GetCursorPosition().x, 46);
    EXPECT_EQ(cursor.GetCursor()->GetHotSpotX(), 4);
}

TEST(RemoteCursorTest, ShapesThatCannotBeDrawnAreDroppedAndThePreviousStays)
{
    RemoteCursor cursor;
    ASSERT_TRUE(
        cursor.Received_Cursor(ShapeCommand(8, 16, std::vector<std::uint8_t>(64, 0))).shape);
    const auto previous = cursor.GetCursor();
    ASSERT_TRUE(previous);
    // Big enough for the largest shape: 256 one-bit pixels are 32 bytes a row, times 512 rows. The
    // cases that use it thus fail for their size or depth and not for lack of mask bytes.
    const std::vector<std::uint8_t> mask256(32 * 512, 0);
    const std::vector<std::uint8_t> colour8(4 * 8 * 8, 0);
    // One byte less than 8 rows of 8 pixels at 32 bits need.
    const std::vector<std::uint8_t> shortColour(4 * 8 * 8 - 1, 0);
    struct Case
    {
        const char* name;
        BCommand command;
    };
    // The sizes sit right at the limits: a width of 257, and a mask of 514 rows, which is a
    // picture of 257. The mask of 63 bytes is one short of 16 rows of 4. The bits sent for the
    // depths of 2 and 0 would do for 32 bits, so the depth alone is at fault.
    const Case cases[] = {
        {"no width", ShapeCommand(0, 16, mask256)},
        {"wider than 256", ShapeCommand(257, 16, mask256)},
        {"higher than 256", ShapeCommand(8, 514, mask256)},
        {"a negative height", ShapeCommand(8, -16, mask256)},
        {"mask rows missing", ShapeCommand(8, 16, std::vector<std::uint8_t>(63, 0))},
        {"colour rows missing", ShapeCommand(8, 8, mask256, &shortColour)},
        {"a depth of 2 bits", ShapeCommand(8, 8, mask256, &colour8, 2)},
        {"a depth of 0 bits", ShapeCommand(8, 8, mask256, &colour8, 0)},
        {"no mask header",
         []
         {
             BCommand command(cursorcommand::kType, 4, nullptr);
             AddBytes(command, cursorcommand::kParamMaskBits, std::vector<std::uint8_t>(64, 0));
             return command;
         }()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A capture for each case, so that the warning found belongs to this command.
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        EXPECT_FALSE(cursor.Received_Cursor(c.command).shape);
        EXPECT_TRUE(log.Contains("dropped")) << log.Text();
        // A dropped shape must leave both the image and the stored shape record as they were; the
        // width of 8 is that of the first shape.
        EXPECT_EQ(cursor.GetCursor(), previous);
        EXPECT_EQ(cursor.GetShape().width, 8);
    }
    // The limit itself is allowed: 512 mask rows make a picture 256 high. This also shows that the
    // cursor still takes shapes after the refusals.
    EXPECT_TRUE(cursor.Received_Cursor(ShapeCommand(256, 512, mask256)).shape);
    EXPECT_EQ(cursor.GetCursor()->GetWidth(), 256u);
}

// What a cursor file holds, read as its format describes (the icon
// directory, the first image's header, its colour table, XOR and AND bits).
struct CursorFile
{
    std::int32_t width = 0;
    // Height of the picture, half of what the file's header states.
    std::int32_t height = 0;
    std::uint16_t bits = 0;
    std::int32_t hotSpotX = 0;
    std::int32_t hotSpotY = 0;
    // Four bytes an entry; empty for depths above 8 bits.
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> colour;
    // One bit a pixel, rows bottom-up like the colour bits.
    std::vector<std::uint8_t> andMask;
};

// Reads the first image only. A file too short for its directory, its header or the bits the
// header promises gives nullopt, so the caller's assertion fails instead of a read running past
// the end.
std::optional<CursorFile> ReadCursorFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    // The directory's 6-byte head and one 16-byte entry. In a cursor file that entry holds the hot
    // spot at bytes 10 and 12 and the offset of the image at 18.
    if (file.size() < 22)
    {
        return std::nullopt;
    }
    const auto u16 = [&](std::size_t at)
    { return static_cast<std::uint16_t>(file[at] | file[at + 1] << 8); };
    CursorFile cursor;
    cursor.hotSpotX = u16(10);
    cursor.hotSpotY = u16(12);
    const std::size_t offset = Header::Read32(file.data(), 18);
    if (file.size() < offset + Header::kSize)
    {
        return std::nullopt;
    }
    const std::uint8_t* const header = file.data() + offset;
    cursor.width = Header::Width(header);
    // For example, the 20 x 12 cursor has a header height of 24.
    cursor.height = Header::Height(header) / 2;  // XOR and AND bitmaps
    cursor.bits = Header::BitCount(header);
    const std::uint32_t used = Header::Read32(header, 32);
    // A colour count of zero means the full table for the depth: 16 entries at 4 bits, 256 at 8.
    // Deeper images have no table here.
    const std::size_t entries = cursor.bits <= 8 ? (used != 0 ? used : 1u << cursor.bits) : 0;
    // The header's own size field tells where the colour table begins.
    std::size_t at = offset + Header::Read32(header, 0);
    // Cuts out the next part and moves on, so the calls below must follow the order in the file:
    // table, colour bits, mask. It does not check the length; the size test before the first call
    // does that for all three.
    const auto take = [&](std::size_t bytes)
    {
        std::vector<std::uint8_t> part(file.begin() + static_cast<long>(at),
                                       file.begin() + static_cast<long>(at + bytes));
        at += bytes;
        return part;
    };
    const std::size_t colourBytes =
        Header::RowBytes(static_cast<std::uint32_t>(cursor.width), cursor.bits) * cursor.height;
    const std::size_t maskBytes =
        Header::RowBytes(static_cast<std::uint32_t>(cursor.width), 1) * cursor.height;
    if (file.size() < at + 4 * entries + colourBytes + maskBytes)
    {
        return std::nullopt;
    }
    cursor.palette = take(4 * entries);
    cursor.colour = take(colourBytes);
    cursor.andMask = take(maskBytes);
    return cursor;
}

// Pictures drawn by Pillow, made into cursor files by icotool at each
// depth, and decoded again by Pillow: the ARGB words the partner's cursor
// should show, rows top-down. Pixels the picture leaves transparent have
// the AND bit and no colour; Pillow reads palette and 24-bit cursors
// without their mask, so the picture's alpha stands for it there.
constexpr const char* kMakeCursors = R"(
import subprocess, sys
from PIL import Image
folder = sys.argv[1]
def picture(name, size, colours):
    image = Image.new('RGBA', size, (0, 0, 0, 0))
    for y in range(size[1]):
        for x in range(size[0]):
            if (x + 2 * y) % 5 != 0:
                image.putpixel((x, y), colours[(x * 3 + y) % len(colours)])
    image.save(f'{folder}/{name}.png')
    return image
rgba = [(200, 10, 30, 255), (20, 220, 40, 128), (30, 40, 250, 200), (255, 255, 255, 255)]
four = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 255, 255)]
two = [(255, 255, 255, 255), (0, 0, 0, 255)]
for name, size, colours, depth, hot in [('c32', (32, 32), rgba, 32, (3, 5)),
                                        ('c24', (16, 16), four, 24, (1, 2)),
                                        ('c8', (16, 16), four, 8, (0, 7)),
                                        ('c4', (20, 12), four, 4, (2, 2)),
                                        ('c1', (16, 16), two, 1, (15, 15))]:
    source = picture(name, size, colours)
    subprocess.run(['icotool', '-c', '--cursor', '-b', str(depth), '-X', str(hot[0]),
                    '-Y', str(hot[1]), '-o', f'{folder}/{name}.cur', f'{folder}/{name}.png'],
                   check=True)
    decoded = Image.open(f'{folder}/{name}.cur')
    words = []
    for y in range(size[1]):
        for x in range(size[0]):
            if depth == 32:
                r, g, b, a = decoded.convert('RGBA').getpixel((x, y))
            else:
                r, g, b = decoded.convert('RGB').getpixel((x, y))
                a = 255 if source.getpixel((x, y))[3] > 127 else 0
                if a == 0:
                    r = g = b = 0
            words.append('%08x' % (a << 24 | r << 16 | g << 8 | b))
    print(name, *words)
)";

// Each line of the script's output is a cursor's name followed by its pixels as hexadecimal ARGB
// words, top row first. The matching file is read back, sent as a command and compared pixel by
// pixel, which covers depths of 32, 24, 8, 4 and 1 bits.
TEST(RemoteCursorTest, ImagesMatchPillowsDecodingOfIcotoolsCursorFiles)
{
    // Both come with scripts/setup.sh.
    ASSERT_EQ(kltest::RunProcess({"icotool", "--version"}).exitStatus, 0) << "icotool missing";
    kltest::TempDir folder;
    const auto expected = kltest::RunPython(kMakeCursors, {folder.Path()});
    ASSERT_TRUE(expected) << "Pillow or icotool failed";
    std::istringstream lines(*expected);
    std::string line;
    int files = 0;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string name;
        words >> name;
        SCOPED_TRACE(name);
        ++files;
        const auto file = ReadCursorFile(folder.File(name + ".cur"));
        ASSERT_TRUE(file);
        // The file's height is already halved, which suits a shape with colour bits: its mask has
        // AND rows only.
        BCommand command =
            ShapeCommand(file->width, file->height, file->andMask, &file->colour, file->bits);
        command.AddParamUInt(cursorcommand::kParamHotSpotX,
                             static_cast<std::uint32_t>(file->hotSpotX));
        command.AddParamUInt(cursorcommand::kParamHotSpotY,
                             static_cast<std::uint32_t>(file->hotSpotY));
        RemoteCursor cursor;
        // At 1, 4 and 8 bits the colour bits are indices into this table, which does not travel in
        // the command. For 24 and 32 bits it is empty.
        cursor.SetPalette(klhelper::ByteArrayTuple::Copy(
            file->palette.data(), static_cast<std::uint32_t>(file->palette.size())));
        ASSERT_TRUE(cursor.Received_Cursor(command).shape);
        const auto image = cursor.GetCursor();
        ASSERT_TRUE(image);
        ASSERT_EQ(image->GetWidth(), static_cast<std::uint32_t>(file->width));
        ASSERT_EQ(image->GetHeight(), static_cast<std::uint32_t>(file->height));
        EXPECT_EQ(image->GetHotSpotX(), file->hotSpotX);
        EXPECT_EQ(image->GetHotSpotY(), file->hotSpotY);
        int differences = 0;
        for (std::uint32_t y = 0; y < image->GetHeight(); ++y)
        {
            for (std::uint32_t x = 0; x < image->GetWidth(); ++x)
            {
                std::string word;
                words >> word;
                // If the line held fewer words than the image has pixels, stoul would throw on the
                // empty word and fail the test.
                const auto want = static_cast<std::uint32_t>(std::stoul(word, nullptr, 16));
                // Every difference is counted, but only the first three are printed, so a wholly
                // wrong image does not flood the log.
                if (ImagePixel(*image, x, y) != want && ++differences <= 3)
                {
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex
                                  << ImagePixel(*image, x, y) << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(differences, 0);
    }
    // Without this count, a script that printed nothing would pass, since the loop would never
    // run.
    EXPECT_EQ(files, 5);
}

// The header offsets this program reads partners' bitmaps at are those of
// the Windows headers' BITMAPINFOHEADER.
TEST(RemoteCursorTest, HeaderOffsetsAreThoseOfTheWindowsHeaders)
{
    const std::string compiler = "x86_64-w64-mingw32-g++";  // from scripts/setup.sh
    kltest::TempDir folder;
    const std::string source = folder.File("offsets.cpp");
    // The stream is a temporary, closed at the end of this statement, so the source is complete on
    // disk before the compiler reads it.
    std::ofstream(source)
        << "#include <windows.h>\n#include <cstddef>\n"
           "static_assert(sizeof(BITMAPINFOHEADER) == KL_SIZE, \"size\");\n"
           "static_assert(offsetof(BITMAPINFOHEADER, biWidth) == KL_WIDTH, \"w\");\n"
           "static_assert(offsetof(BITMAPINFOHEADER, biHeight) == KL_HEIGHT, \"h\");\n"
           "static_assert(offsetof(BITMAPINFOHEADER, biBitCount) == KL_BITS, \"b\");\n"
           "static_assert(offsetof(BITMAPINFOHEADER, biSizeImage) == KL_IMAGE, \"i\");\n";
    const auto define = [](const char* name, std::size_t value)
    { return std::string("-D") + name + "=" + std::to_string(value); };
    // The program's offsets go in as macros and the static assertions compare them while
    // compiling. Checking the syntax is enough: nothing is linked or run, and a mismatch shows as
    // a non-zero exit status with the compiler's message in the output.
    const kltest::ProcessResult result = kltest::RunProcess(
        {compiler, "-fsyntax-only", define("KL_SIZE", Header::kSize),
         define("KL_WIDTH", Header::kWidthOffset), define("KL_HEIGHT", Header::kHeightOffset),
         define("KL_BITS", Header::kBitCountOffset), define("KL_IMAGE", Header::kImageSizeOffset),
         source},
        kltest::ErrorOutput::Capture);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
}

}  // namespace
}  // namespace klgui
