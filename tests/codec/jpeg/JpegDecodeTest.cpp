/*
 * Checks JPEG decoding at three levels against djpeg's pixels of the same file: the screen
 * decoder, CJPEGDecompressor used directly, and progressive tiles that arrive in several commands.
 * Encode makes a file and its reference; SplitTile cuts such a file into a shared header and three
 * pieces, which JpegTileCommand wraps for the decoder. Header and key go with a tile's first
 * piece, and later pieces rely on the state the decoder keeps for that tile. Differences asks for
 * exact equality, while Error measures how close an unfinished picture is.
 */
#include <gtest/gtest.h>

#include "codec/cache/CCacheManager.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/jpeg/CJPEGDecompressor.h"
#include "codec/jpeg/JpegHeaderWalker.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/bytes/Crc32c.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"
#include "tests/support/codec/TileScreen.h"

namespace klshared
{
namespace
{

using kltest::Bytes;

struct Encoded
{
    Bytes jpeg;
    kltest::PnmImage reference;  // djpeg's pixels of the same file
};

// The file names are fixed, so a second call in the same directory overwrites the first one's
// files; the results stay valid because they are read into memory. For a grey picture the
// reference holds one sample per pixel instead of three.
Encoded Encode(const kltest::TempDir& dir, std::uint32_t width, std::uint32_t height,
               const std::vector<std::string>& options, bool grey = false)
{
    kltest::MakeTestPicture(dir.File("in.ppm"), width, height);
    std::vector<std::string> cjpeg = {"cjpeg"};
    cjpeg.insert(cjpeg.end(), options.begin(), options.end());
    if (grey)
    {
        cjpeg.push_back("-grayscale");
    }
    cjpeg.insert(cjpeg.end(), {"-outfile", dir.File("out.jpg"), dir.File("in.ppm")});
    kltest::RunTool(cjpeg);
    kltest::RunTool(
        {"djpeg", grey ? "-pnm" : "-ppm", "-outfile", dir.File("ref.pnm"), dir.File("out.jpg")});
    Encoded encoded;
    encoded.jpeg = kltest::ReadFile(dir.File("out.jpg"));
    const auto reference = kltest::ReadPnm(dir.File("ref.pnm"));
    // A fatal assertion cannot be used in a function that returns a value. After a failure here
    // the reference stays empty and the caller goes on.
    EXPECT_TRUE(reference.has_value());
    if (reference)
    {
        encoded.reference = *reference;
    }
    return encoded;
}

using Comparison = kltest::PictureComparison;

Comparison Compare(const CBitmapBuffer& bitmap, std::uint32_t left, std::uint32_t top,
                   const kltest::PnmImage& reference, const int (&order)[3])
{
    return kltest::ComparePicture(bitmap, left, top, reference, order);
}

std::size_t Differences(const CBitmapBuffer& bitmap, std::uint32_t left, std::uint32_t top,
                        const kltest::PnmImage& reference, const int (&order)[3])
{
    return Compare(bitmap, left, top, reference, order).differences;
}

std::uint64_t Error(const CBitmapBuffer& bitmap, std::uint32_t left, std::uint32_t top,
                    const kltest::PnmImage& reference, const int (&order)[3])
{
    return Compare(bitmap, left, top, reference, order).error;
}

// Channel order of the bitmap under test. The screen's own path and a decompressor built with true
// are compared in red, green, blue order; tiles and a decompressor built with false in blue,
// green, red.
constexpr int kRgbOrder[3] = {0, 1, 2};
constexpr int kBgrOrder[3] = {2, 1, 0};

TEST(JpegImageTest, ScreenEncodingFiveEqualsDjpegForEveryKindOfFile)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    const std::vector<std::vector<std::string>> kinds = {{"-baseline"},
                                                         {"-progressive"},
                                                         {"-quality", "40"},
                                                         {"-sample", "1x1"},
                                                         {"-optimize", "-restart", "2"}};
    for (const auto& options : kinds)
    {
        SCOPED_TRACE(options.front());
        kltest::TempDir dir;
        const Encoded encoded = Encode(dir, 96, 64, options);
        auto bitmap = kltest::MakeBitmap(128, 80, 32);
        CScreenUpdateDecoder decoder;
        // The right and bottom edges are inclusive: 96 columns from 8 end at 103 and 64 rows from
        // 4 end at 67. The bitmap is larger, so a write outside the rectangle can be seen.
        auto command = kltest::ScreenUpdate(5, 8, 4, 8 + 96 - 1, 4 + 64 - 1);
        kltest::AddBytes(command, 5, encoded.jpeg);
        EXPECT_EQ(decoder.Decode(command, bitmap, {}, false), nullptr);
        // The screen's own JPEG path keeps the channels in stream order.
        EXPECT_EQ(Differences(*bitmap, 8, 4, encoded.reference, kRgbOrder), 0u);
        // The column just left of the rectangle must stay as it was.
        EXPECT_EQ(kltest::PixelAt(*bitmap, 7, 4), 0u);
    }
}

TEST(JpegImageTest, SixteenAndFourBitTargets)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const Encoded colour = Encode(dir, 40, 24, {"-quality", "90"});
    for (const bool layout565 : {false, true})
    {
        auto bitmap = kltest::MakeBitmap(40, 24, 16);
        CJPEGDecompressor decompressor(false);
        ASSERT_TRUE(decompressor.Read(*bitmap, CRect(0, 0, 40, 24), colour.jpeg.data(),
                                      colour.jpeg.size(), layout565));
        std::size_t wrong = 0;
        for (std::uint32_t i = 0; i < 40 * 24; ++i)
        {
            const std::uint8_t* rgb = &colour.reference.pixels[3 * i];
            // Low bits are dropped, not rounded. For red 200, green 100, blue 50 the 565 layout
            // gives 25, 25, 6, packed as 52006; the 555 layout gives 25, 12, 6, packed as 25990.
            const std::uint16_t expected =
                layout565 ? static_cast<std::uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 |
                                                       rgb[2] >> 3)
                          : static_cast<std::uint16_t>((rgb[0] >> 3) << 10 | (rgb[1] >> 3) << 5 |
                                                       rgb[2] >> 3);
            // The running index splits into row and column: 85 is row 2, column 5. The row is
            // fetched through Row, so padding between rows does not matter.
            wrong +=
                reinterpret_cast<const std::uint16_t*>(bitmap->Row(i / 40))[i % 40] != expected;
        }
        EXPECT_EQ(wrong, 0u) << layout565;
    }

    const Encoded grey = Encode(dir, 41, 24, {"-quality", "90"}, true);
    // The image is 41 pixels wide in a rectangle of 42, which is allowed since an image may be
    // smaller than its rectangle. Pixel 40 takes the high half of byte 20; the fill value 0x0A
    // makes an overwritten low half visible.
    auto bitmap = kltest::MakeBitmap(42, 24, 4, 0x0A);
    CJPEGDecompressor decompressor(false);
    ASSERT_TRUE(
        decompressor.Read(*bitmap, CRect(0, 0, 42, 24), grey.jpeg.data(), grey.jpeg.size(), false));
    for (std::uint32_t y = 0; y < 24; ++y)
    {
        for (std::uint32_t x = 0; x < 41; ++x)
        {
            // Two pixels share a byte, the even one in the high half: pixel 3 is the low half of
            // byte 1. A grey of 0xB7 is kept as 0xB.
            const std::uint8_t byte = bitmap->Row(y)[x / 2];
            const std::uint8_t nibble = x % 2 == 0 ? byte >> 4 : byte & 0x0F;
            ASSERT_EQ(nibble, grey.reference.pixels[y * 41 + x] >> 4) << x << "," << y;
        }
        // The odd last pixel leaves the other half of its byte alone.
        EXPECT_EQ(bitmap->Row(y)[20] & 0x0F, 0x0A);
    }
}

TEST(JpegImageTest, ImagesLargerThanTheirRectangleOrBrokenAreRefused)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const Encoded encoded = Encode(dir, 32, 16, {});
    struct Case
    {
        const char* name;
        CRect rect;
        std::size_t length;
    };
    // The third rectangle has the image's own size but ends at column 72 of a bitmap 48 wide, so
    // it is the bitmap's edge that refuses it. The last three keep a fitting rectangle and shorten
    // the data instead.
    const Case cases[] = {
        {"one column short", CRect(0, 0, 31, 16), encoded.jpeg.size()},
        {"one row short", CRect(0, 0, 32, 15), encoded.jpeg.size()},
        {"outside the bitmap", CRect(40, 0, 72, 16), encoded.jpeg.size()},
        {"header only", CRect(0, 0, 32, 16), 200},
        {"cut in the middle", CRect(0, 0, 32, 16), encoded.jpeg.size() / 2},
        {"nothing", CRect(0, 0, 32, 16), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto bitmap = kltest::MakeBitmap(48, 16, 32);
        CJPEGDecompressor decompressor(true);
        EXPECT_FALSE(decompressor.Read(*bitmap, c.rect, encoded.jpeg.data(), c.length, false));
        // Rows decoded before the data runs out may already be in the bitmap, so only the other
        // cases must leave it untouched.
        if (std::string(c.name) != "cut in the middle")
        {
            EXPECT_EQ(kltest::PixelAt(*bitmap, 0, 0), 0u);
        }
    }
    // The same object decodes a good image afterwards.
    auto bitmap = kltest::MakeBitmap(32, 16, 32);
    CJPEGDecompressor decompressor(true);
    // The failed read must leave nothing behind in the decompressor, or the whole file read next
    // would be refused or come out wrong.
    EXPECT_FALSE(decompressor.Read(*bitmap, CRect(0, 0, 32, 16), encoded.jpeg.data(), 100, false));
    EXPECT_TRUE(decompressor.Read(*bitmap, CRect(0, 0, 32, 16), encoded.jpeg.data(),
                                  encoded.jpeg.size(), false));
    EXPECT_EQ(Differences(*bitmap, 0, 0, encoded.reference, kRgbOrder), 0u);
}

// The offsets in a JPEG stream where a scan's data ends (the next marker).
std::vector<std::size_t> ScanEnds(const Bytes& jpeg)
{
    std::vector<std::size_t> ends;
    // The walk starts behind the two-byte start marker and needs four bytes each time, marker and
    // length.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size())
    {
        const std::uint8_t marker = jpeg[at + 1];
        // The end-of-image marker has no length field, so it has to be caught before one is read.
        if (marker == 0xD9)
        {
            break;
        }
        // The length is stored high byte first and counts its own two bytes but not the marker:
        // 0x00 0x43 is 67, and the walk moves on by 69.
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        at += 2 + length;
        if (marker == 0xDA)
        {
            // Inside scan data an 0xFF sample byte is followed by a stuffed 0, so 0xFF with
            // anything else is a marker. Restart markers would count as an end too; the files
            // walked here are encoded without them.
            while (at + 1 < jpeg.size() && !(jpeg[at] == 0xFF && jpeg[at + 1] != 0))
            {
                ++at;
            }
            ends.push_back(at);
        }
    }
    return ends;
}

TEST(JpegHeaderWalkerTest, FrameSizeIsClearedAndWrittenBack)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    Bytes jpeg = Encode(dir, 24, 40, {"-progressive"}).jpeg;
    const Bytes original = jpeg;
    // The result is the length of everything up to and including the frame header, or 0 when no
    // such header is found. It serves as the cut between the shared header and the rest.
    const std::size_t headerLength = ClearJpegFrameSize(jpeg.data(), jpeg.size());
    ASSERT_GT(headerLength, 0u);
    EXPECT_EQ(jpeg[headerLength], 0xFF);  // the next segment starts there
    EXPECT_NE(jpeg, original);
    // Width and height differ, so exchanging them would not restore the original bytes.
    ASSERT_TRUE(WriteJpegFrameSize(jpeg.data(), jpeg.size(), 24, 40));
    EXPECT_EQ(jpeg, original);
    // No frame header before an unknown segment or in a cut header.
    Bytes cut(original.begin(), original.begin() + 10);
    EXPECT_EQ(ClearJpegFrameSize(cut.data(), cut.size()), 0u);
    // A start marker followed by a restart-interval segment, with no frame header at all.
    Bytes other = {0xFF, 0xD8, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x10};
    EXPECT_FALSE(WriteJpegFrameSize(other.data(), other.size(), 1, 1));
}

// A JPEG tile split as the sender splits it: the shared header (up to the
// frame header, size 0), and the rest of the stream in three pieces.
struct TilePieces
{
    Bytes header;
    // CRC-32C of the header bytes, under which the decoder finds the header again.
    std::uint32_t key = 0;
    std::vector<Bytes> pieces;
    kltest::PnmImage reference;
};

TilePieces SplitTile(const kltest::TempDir& dir, std::uint32_t width, std::uint32_t height)
{
    const Encoded encoded = Encode(dir, width, height, {"-progressive", "-sample", "1x1"});
    TilePieces tile;
    tile.reference = encoded.reference;
    Bytes jpeg = encoded.jpeg;
    // The size is cleared before the checksum is taken, so the key does not depend on the tile's
    // dimensions. WriteJpegFrameSize puts real dimensions back before decoding.
    const std::size_t headerLength = ClearJpegFrameSize(jpeg.data(), jpeg.size());
    tile.header.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(headerLength));
    tile.key = klhelper::Crc32c(tile.header.data(), tile.header.size());
    const auto ends = ScanEnds(jpeg);
    EXPECT_GE(ends.size(), 6u);
    // The first piece runs to the end of the second scan, the next one to the end of the sixth,
    // and the last takes the remainder. Hence at least six scans are needed.
    const std::size_t cuts[] = {headerLength, ends[1], ends[5], jpeg.size()};
    for (int i = 0; i < 3; ++i)
    {
        tile.pieces.emplace_back(jpeg.begin() + static_cast<std::ptrdiff_t>(cuts[i]),
                                 jpeg.begin() + static_cast<std::ptrdiff_t>(cuts[i + 1]));
    }
    return tile;
}

// A null header or a key of 0 leaves that parameter out, which gives three forms: header with key
// for a first piece, key alone to name a cached header, and neither for a continuation.
klhelper::BCommand JpegTileCommand(std::uint16_t tile, const Bytes* header, std::uint32_t key,
                                   const Bytes& piece)
{
    klhelper::BCommand command(2, 4, nullptr);
    kltest::AddByte(command, 0, 13);
    kltest::AddUShort(command, 25, tile);
    if (header != nullptr)
    {
        kltest::AddBytes(command, 17, *header);
    }
    if (key != 0)
    {
        command.AddParamUInt(18, key);
    }
    kltest::AddBytes(command, 29, piece);
    return command;
}

// The bitmap of 192 x 64 holds three tiles of 64 x 64 side by side, so tile n begins at column 64
// * n.
struct TileScreen : kltest::TileScreen
{
    TileScreen() : kltest::TileScreen(64, 192, 64) {}
};

TEST(JpegTileTest, ProgressiveTileInThreeCommandsRefinesToDjpegsPicture)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const TilePieces tile = SplitTile(dir, 64, 64);
    TileScreen screen;
    std::vector<std::uint64_t> errors;
    // The commands must come in stream order, since each piece continues the image where the
    // previous one stopped. Only the first carries header and key.
    for (std::size_t i = 0; i < tile.pieces.size(); ++i)
    {
        const auto command = JpegTileCommand(1, i == 0 ? &tile.header : nullptr,
                                             i == 0 ? tile.key : 0, tile.pieces[i]);
        screen.decoder.Decode(command, screen.bitmap, {}, false);
        errors.push_back(Error(*screen.bitmap, 64, 0, tile.reference, kBgrOrder));
        // Every command shows a whole picture.
        EXPECT_EQ(kltest::PixelAt(*screen.bitmap, 127, 63) >> 24, 0xFFu) << i;
    }
    // A coarse picture after the first command (far closer than a blank
    // tile), refined by each further one, equal to djpeg's at the end.
    auto blank = kltest::MakeBitmap(192, 64, 32);
    // The first picture must have less than half the error of an empty tile, so a decoder that
    // shows nothing until the last piece fails here.
    EXPECT_LT(errors[0] * 2, Error(*blank, 64, 0, tile.reference, kBgrOrder));
    EXPECT_GT(errors[0], errors[1]);
    EXPECT_EQ(errors[2], 0u);
    EXPECT_EQ(Differences(*screen.bitmap, 64, 0, tile.reference, kBgrOrder), 0u);
    EXPECT_EQ(kltest::PixelAt(*screen.bitmap, 0, 0), 0u);  // tile 0 untouched

    // Tile 2 names the cached header by its key only.
    kltest::LogFileCapture log;
    // This works only after the loop above has put the header in the cache of the same decoder.
    for (std::size_t i = 0; i < tile.pieces.size(); ++i)
    {
        screen.decoder.Decode(JpegTileCommand(2, nullptr, i == 0 ? tile.key : 0, tile.pieces[i]),
                              screen.bitmap, {}, false);
    }
    EXPECT_EQ(Differences(*screen.bitmap, 128, 0, tile.reference, kBgrOrder), 0u);

    // An unknown key gives no header; the scan data fails and is logged.
    screen.decoder.Decode(JpegTileCommand(0, nullptr, tile.key ^ 1, tile.pieces[0]), blank, {},
                          false);
    // Flipping one bit of the key makes the lookup miss. Both the cache and the tile decoder
    // report it, and the bitmap stays empty.
    EXPECT_TRUE(log.Contains("JpegHeaderCache::Get(): headerCRC"));
    EXPECT_TRUE(log.Contains("CTileDecoder::ProcessProgressiveJpeg()"));
    EXPECT_EQ(kltest::PixelAt(*blank, 10, 10), 0u);
}

TEST(JpegTileTest, PiecesEndingInsideTheSegmentsBetweenScansWaitForTheRest)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const TilePieces tile = SplitTile(dir, 64, 64);
    Bytes stream;
    for (const auto& piece : tile.pieces)
    {
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    // Cut three bytes into the table segment that follows a complete scan:
    // the library waits there for the rest instead of taking a marker.
    Bytes whole = tile.header;
    whole.insert(whole.end(), stream.begin(), stream.end());
    const auto ends = ScanEnds(whole);
    ASSERT_GE(ends.size(), 3u);
    // The scan ends are offsets into header and stream together, so the header's length is taken
    // off. With a header of 180 bytes and a scan ending at 1000, the cut falls at 823 in the
    // stream.
    const std::size_t cut = ends[2] + 3 - tile.header.size();
    TileScreen screen;
    screen.decoder.Decode(
        JpegTileCommand(0, &tile.header, tile.key,
                        Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut))),
        screen.bitmap, {}, false);
    const std::uint64_t coarse = Error(*screen.bitmap, 0, 0, tile.reference, kBgrOrder);
    // The picture must still differ here, otherwise the second command would have nothing left to
    // prove.
    EXPECT_GT(coarse, 0u);
    screen.decoder.Decode(
        JpegTileCommand(0, nullptr, 0,
                        Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut), stream.end())),
        screen.bitmap, {}, false);
    EXPECT_EQ(Differences(*screen.bitmap, 0, 0, tile.reference, kBgrOrder), 0u);
}

// A progressive image ends with its last piece, whether the stream comes
// whole or in pieces and however the last scan meets the end of the image,
// so that its decompressor is free for the next image (tiles of the shapes
// the screen stream sends: full, and cut by the screen's edge).
TEST(JpegTileTest, ProgressiveImageEndsWithItsLastPiece)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{64, 64}, {64, 56}, {48, 64}};
    for (const auto& [width, height] : sizes)
    {
        const TilePieces tile = SplitTile(dir, width, height);
        Bytes header = tile.header;
        // The decompressor is used without the tile decoder, so the test itself has to write the
        // size into the header. It does so in a copy.
        ASSERT_TRUE(WriteJpegFrameSize(header.data(), header.size(),
                                       static_cast<std::uint16_t>(width),
                                       static_cast<std::uint16_t>(height)));
        Bytes whole;
        for (const auto& piece : tile.pieces)
        {
            whole.insert(whole.end(), piece.begin(), piece.end());
        }
        const std::vector<std::vector<Bytes>> splits = {{whole}, tile.pieces};
        for (std::size_t split = 0; split < splits.size(); ++split)
        {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " in " +
                         std::to_string(splits[split].size()) + " pieces");
            auto bitmap = kltest::MakeBitmap(64, 64, 32);
            CJPEGDecompressor jpeg(false);
            jpeg.BeginProgressive(
                header.data(), header.size(),
                CRect(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)),
                32);
            for (const Bytes& piece : splits[split])
            {
                // The image must still be open before each piece and closed after the last. Ending
                // too early fails here, ending too late in the check after the loop.
                EXPECT_TRUE(jpeg.InProgress());
                jpeg.ReadMore(*bitmap, piece.data(), piece.size());
            }
            EXPECT_FALSE(jpeg.InProgress());
            EXPECT_EQ(Differences(*bitmap, 0, 0, tile.reference, kBgrOrder), 0u);
        }
    }
}

// Tiles whose images are under way at the same time each keep their own
// state: pieces of three tiles taken in turns give djpeg's picture in each.
TEST(JpegTileTest, InterleavedProgressiveTilesEachEndAsDjpegs)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const TilePieces tile = SplitTile(dir, 64, 64);
    TileScreen screen;
    // The outer loop runs over the pieces, so all three tiles have an image open before any of
    // them gets its second piece. State shared between tiles would mix their scans.
    for (std::size_t i = 0; i < tile.pieces.size(); ++i)
    {
        for (std::uint16_t index = 0; index < 3; ++index)
        {
            screen.decoder.Decode(JpegTileCommand(index, i == 0 ? &tile.header : nullptr,
                                                  i == 0 ? tile.key : 0, tile.pieces[i]),
                                  screen.bitmap, {}, false);
        }
    }
    for (std::uint32_t index = 0; index < 3; ++index)
    {
        EXPECT_EQ(Differences(*screen.bitmap, 64 * index, 0, tile.reference, kBgrOrder), 0u)
            << index;
    }
}

TEST(JpegTileTest, InnerRectangleAndInsetsThatLeaveNothing)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    const TilePieces tile = SplitTile(dir, 60, 56);
    TileScreen screen;
    Bytes whole;
    for (const auto& piece : tile.pieces)
    {
        whole.insert(whole.end(), piece.begin(), piece.end());
    }
    auto command = JpegTileCommand(1, &tile.header, tile.key, whole);
    // One inset per byte: 2 at left and right and 4 at top and bottom leave 60 x 56 of the 64 x 64
    // tile, the size of the image. In tile 1 the picture therefore starts at column 66, row 4.
    command.AddParamUInt(33, 2u << 24 | 4u << 16 | 2u << 8 | 4u);
    screen.decoder.Decode(command, screen.bitmap, {}, false);
    EXPECT_EQ(Differences(*screen.bitmap, 66, 4, tile.reference, kBgrOrder), 0u);
    // Column 65 lies in the left inset and must stay empty.
    EXPECT_EQ(kltest::PixelAt(*screen.bitmap, 65, 10), 0u);

    kltest::LogFileCapture log;
    auto empty = JpegTileCommand(0, &tile.header, tile.key, whole);
    // The left edge moves to 40 and the right edge back to 64 - 30 = 34, so no column is left. The
    // command is logged and draws nothing.
    empty.AddParamUInt(33, 40u << 24 | 0u << 16 | 30u << 8 | 0u);  // left passes right
    auto blank = kltest::MakeBitmap(192, 64, 32);
    screen.decoder.Decode(empty, blank, {}, false);
    EXPECT_TRUE(log.Contains("inner rectangle outside its tile"));
    EXPECT_EQ(kltest::PixelAt(*blank, 45, 10), 0u);
}

}  // namespace
}  // namespace klshared
