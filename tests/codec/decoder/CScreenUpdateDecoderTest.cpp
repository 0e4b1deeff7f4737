/*
 * Drives the screen update decoder with hand-built commands and checks the resulting pixels,
 * redraw calls, cache contents, replies and log lines. Screen ties together a clock set by the
 * test, a decoder, a bitmap and a recorder for the redraw callback. Picture commands go through
 * Decode, and commands of type 36, which negotiate and steer the caches, go through
 * ConfigureCaching on the same decoder. State carries over between commands: interlaced passes
 * need their header first, tile commands need UseTiles, and cached data needs ActivateCaching or a
 * handshake. Several tests clear the bitmap between storing and restoring, so that correct pixels
 * can come only from a cache.
 */
#include <gtest/gtest.h>

#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/bytes/Crc32c.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::AddByte;
using kltest::AddBytes;
using kltest::Bytes;
using kltest::MakeBitmap;
using kltest::PixelAt;
using kltest::ScreenUpdate;
using kltest::Words;

// One call of the redraw callback, kept with its arguments. The rectangle's right and bottom are
// exclusive, unlike those of most update commands.
struct Redraw
{
    CRect rect;
    bool flush;
    bool drawn;
};

// A decoder on a manual clock with a recording redraw callback.
struct Screen
{
    // Members are initialised in the order of declaration, so the clock value exists before the
    // decoder whose clock function reads it. Tests advance it by hand, which makes the flush
    // timing exact.
    std::uint32_t now = 1000;
    // The clock function and the redraw callback both capture this object's address, so a Screen
    // must stay where it was built. A copied or moved one would still use the clock and the list
    // of the original.
    CScreenUpdateDecoder decoder{[this] { return now; }};
    std::shared_ptr<CBitmapBuffer> bitmap;
    std::vector<Redraw> redraws;
    CScreenUpdateDecoder::RedrawCallback callback = [this](const CRect& r, bool flush, bool drawn) {
        redraws.push_back(Redraw{r, flush, drawn});
    };

    // The tests take a pixel value of 0 to mean that nothing was drawn there.
    explicit Screen(std::uint32_t width = 16, std::uint32_t height = 8, std::uint32_t depth = 32)
        : bitmap(MakeBitmap(width, height, depth))
    {
    }
    std::shared_ptr<klhelper::BCommand> Decode(const klhelper::BCommand& command,
                                               bool ownVideo = false)
    {
        return decoder.Decode(command, bitmap, callback, ownVideo);
    }
    // The depth is that of the colours in the tile data and may differ from the bitmap's: several
    // tests send 16-bit colours to a 32-bit bitmap. The grid is laid over the bitmap's current
    // size, and the header and tile caches are those of the decoder's own cache manager, so tests
    // can inspect them there.
    void UseTiles(std::uint32_t tileSize, std::uint32_t depth = 32)
    {
        decoder.SetTileArrayDecoder(
            CTileArrayDecoder::Create(tileSize, bitmap->GetWidth(), bitmap->GetHeight(), depth,
                                      decoder.GetCacheManager().GetJpegHeaderCache(),
                                      decoder.GetCacheManager().GetTileCache()));
    }
    void ActivateCaching()
    {
        klhelper::BCommand caching(36, 4, nullptr);
        // Parameter 1 carries the partner's caching level. Two equals the own version, so caching
        // runs at level 2.
        caching.AddParamUInt(1, 2);
        decoder.ConfigureCaching(caching, bitmap, callback);
    }
};

// The right and bottom edges are inclusive, so the defaults describe four pixels in one row.
// Parameter 5 carries the encoded data.
klhelper::BCommand Rle32Update(std::uint8_t encoding, const Bytes& data, std::int32_t right = 3,
                               std::int32_t bottom = 0)
{
    auto command = ScreenUpdate(encoding, 0, 0, right, bottom);
    AddBytes(command, 5, data);
    return command;
}

TEST(ScreenUpdateAckTest, AcknowledgementRepliesInsteadOfDecoding)
{
    namespace P = klshared::ScreenParam;
    Screen screen;
    auto command = Rle32Update(2, Words({1, 2, 3, 4}));
    // A request other than 0 makes Decode return a reply carrying the same number. The pixel data
    // in the command is left undecoded, which the pixel check below relies on.
    command.AddParamUInt(P::kAckRequest, 7);
    const auto reply = screen.Decode(command);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetCommandType(), P::kAcknowledgementType);
    EXPECT_EQ(reply->GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
              P::kCommandClass);
    EXPECT_EQ(reply->GetParamUInt(P::kAckValue).second, 7u);
    EXPECT_FALSE(reply->HasParam(P::kAckStream));
    EXPECT_FALSE(reply->HasParam(P::kAckLostFrames));
    EXPECT_TRUE(screen.decoder.GetAckRequested());
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), 0u);
    // The redraw callback still runs once for an acknowledgement, and it asks for a flush.
    ASSERT_EQ(screen.redraws.size(), 1u);
    EXPECT_TRUE(screen.redraws[0].flush);
    EXPECT_FALSE(screen.redraws[0].drawn);

    // The reply names a stream only if the request did; the first reply above had none.
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, 9);
    EXPECT_EQ(screen.Decode(command)->GetParamUInt(P::kAckStream).second, 9u);
    EXPECT_TRUE(screen.redraws.back().drawn);  // an acknowledgement counts as drawn

    // A request of 0 is an ordinary update.
    command.AddParamUInt(P::kAckRequest, 0);
    EXPECT_EQ(screen.Decode(command), nullptr);
    EXPECT_FALSE(screen.decoder.GetAckRequested());
    EXPECT_EQ(PixelAt(*screen.bitmap, 3, 0), 4u);
}

TEST(ScreenUpdateTest, UnknownEncodingsDrawNothingButTheRectangleIsRedrawn)
{
    for (const std::uint8_t encoding : {0, 3, 6, 17, 18, 21, 255})
    {
        SCOPED_TRACE(static_cast<int>(encoding));
        kltest::LogFileCapture log;
        Screen screen;
        auto command = Rle32Update(encoding, Words({1, 2, 3, 4}));
        screen.Decode(command);
        EXPECT_TRUE(log.Contains("unknown encoding " + std::to_string(encoding)));
        EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), 0u);
        ASSERT_EQ(screen.redraws.size(), 1u);
        // The inclusive right edge 3 and bottom edge 0 become the exclusive 4 and 1.
        EXPECT_EQ(screen.redraws[0].rect, CRect(0, 0, 4, 1));
    }
}

TEST(ScreenUpdateTest, RedrawsFlushOncePerWindowAndNeverOnTheFirstUpdate)
{
    Screen screen;
    const auto command = Rle32Update(2, Words({1, 2, 3, 4}));
    // Counts over the whole list each time, so the expected numbers below are running totals.
    auto flushes = [&]
    {
        return std::count_if(screen.redraws.begin(), screen.redraws.end(),
                             [](const Redraw& r) { return r.flush; });
    };
    screen.Decode(command);
    // The first update only starts the window. Ten seconds later more than 500 ms have passed, so
    // the second update brings the first flush and starts a new window.
    screen.now += 10000;
    screen.Decode(command);  // the window started with the first update
    EXPECT_EQ(flushes(), 1);
    EXPECT_TRUE(screen.redraws[1].drawn);
    screen.now += 500;
    screen.Decode(command);
    EXPECT_EQ(flushes(), 1);  // not more than 500 ms later
    // Now 501 ms have passed since the last flush. The update at exactly 500 ms did not flush and
    // did not restart the window either.
    screen.now += 1;
    screen.Decode(command);
    EXPECT_EQ(flushes(), 2);
    // No redraw at all when the update asks for none.
    auto quiet = command;
    // Parameter 35 suppresses the callback. The clock moves on by a full second first, so a flush
    // would be due and its absence comes from the parameter alone.
    AddByte(quiet, 35, 1);
    screen.now += 1000;
    const auto before = screen.redraws.size();
    screen.Decode(quiet);
    EXPECT_EQ(screen.redraws.size(), before);
}

TEST(ScreenUpdateCacheTest, CachedUpdatesDecodeLikeTheirDataAndUnknownKeysDoNothing)
{
    kltest::LogFileCapture log;
    Screen screen(75, 1);
    screen.ActivateCaching();
    // 300 bytes of data are cached, 299 are not.
    Bytes words;
    // 75 words of 4 bytes make exactly 300 bytes, the smallest size that is cached. The values
    // start at 0x100, so a pixel that was drawn cannot be mistaken for an empty one.
    for (std::uint32_t i = 0; i < 75; ++i)
    {
        const Bytes word = Words({0x100 + i});
        words.insert(words.end(), word.begin(), word.end());
    }
    screen.Decode(Rle32Update(2, words, 74, 0));
    // An entry's key is the CRC-32C of its encoded data, so the test can compute it instead of
    // asking the cache.
    const std::uint32_t key = klhelper::Crc32c(words.data(), words.size());
    const Bytes shorter(words.begin(), words.end() - 1);
    screen.Decode(Rle32Update(2, shorter, 74, 0));
    EXPECT_TRUE(screen.decoder.GetCacheManager().GetUpdateCache()->HasKey(key));
    EXPECT_FALSE(screen.decoder.GetCacheManager().GetUpdateCache()->HasKey(
        klhelper::Crc32c(shorter.data(), shorter.size())));
    // Parameter 16 keeps data out of the cache.
    Bytes other = words;
    // One changed bit gives the data another key. With the same bytes the entry count would stay
    // at 1 even if parameter 16 had no effect.
    other[0] ^= 1;
    auto uncached = Rle32Update(2, other, 74, 0);
    AddByte(uncached, 16, 1);
    screen.Decode(uncached);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetUpdateCache()->GetEntryCount(), 1u);

    // Since C++17 this builds the object directly in the variable, without a copy or move, so the
    // addresses captured by its clock and callback stay valid.
    auto fresh = Screen(75, 1);
    fresh.ActivateCaching();
    fresh.Decode(Rle32Update(2, words, 74, 0));
    std::memset(fresh.bitmap->GetData(), 0, fresh.bitmap->GetSize());
    auto byKey = ScreenUpdate(2, 0, 0, 74, 0);
    // Parameter 14 names cached data by key and stands in for the data of parameter 5. The last of
    // the 75 words, 0x100 + 74, must appear at the right end of the row.
    byKey.AddParamUInt(14, key);
    fresh.redraws.clear();
    fresh.Decode(byKey);
    EXPECT_EQ(PixelAt(*fresh.bitmap, 74, 0), 0x100u + 74);
    EXPECT_EQ(fresh.redraws.size(), 1u);

    fresh.redraws.clear();
    auto unknown = ScreenUpdate(2, 0, 0, 74, 0);
    unknown.AddParamUInt(14, key ^ 1);
    std::memset(fresh.bitmap->GetData(), 0, fresh.bitmap->GetSize());
    // A key that is not cached leads to no redraw at all, unlike an unknown encoding, whose
    // rectangle is still redrawn.
    EXPECT_EQ(fresh.Decode(unknown), nullptr);
    EXPECT_TRUE(
        log.Contains("KLCmdUpdate_DataCached - not found in cache: " + std::to_string(key ^ 1)));
    EXPECT_TRUE(fresh.redraws.empty());
    EXPECT_EQ(PixelAt(*fresh.bitmap, 0, 0), 0u);
}

TEST(ScreenUpdateCacheTest, StoresBeyondTheOfferedBudgetAreNotKept)
{
    Screen screen(75, 1);
    screen.ActivateCaching();
    // The first entry uses 300 of the 500 bytes. The second would bring the total to 600, so it is
    // turned away, and the first is not evicted to make room.
    screen.decoder.GetCacheManager().SetBudget(500);
    Bytes first(300, 1);
    Bytes second(300, 2);
    auto cache = screen.decoder.GetCacheManager().GetUpdateCache();
    cache->Put(kltest::ToTuple(first));
    cache->Put(kltest::ToTuple(second));
    EXPECT_TRUE(cache->HasKey(klhelper::Crc32c(first.data(), first.size())));
    EXPECT_FALSE(cache->HasKey(klhelper::Crc32c(second.data(), second.size())));
    EXPECT_EQ(screen.decoder.GetCacheManager().GetBudget()->GetUsed(), 300u);
    // Putting the same bytes again keeps one entry counted once.
    cache->Put(kltest::ToTuple(first));
    EXPECT_EQ(cache->GetEntryCount(), 1u);
    EXPECT_EQ(cache->GetByteTotal(), 300u);
    // Removal gives the budget back.
    const std::uint32_t key = klhelper::Crc32c(first.data(), first.size());
    klhelper::BCommand remove(36, 4, nullptr);
    // Parameter 3 lists the keys to remove. The unknown key 12345 does not keep the known one from
    // being removed.
    AddBytes(remove, 3, Words({key, 12345}));
    remove.AddParamUInt(11, 0);
    screen.decoder.ConfigureCaching(remove, screen.bitmap, {});
    EXPECT_EQ(cache->GetEntryCount(), 0u);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetBudget()->GetUsed(), 0u);
}

TEST(ScreenUpdateTest, RectangleCopyInBothDirections)
{
    for (const bool down : {true, false})
    {
        SCOPED_TRACE(down);
        Screen screen(4, 6);
        for (std::uint32_t y = 0; y < 6; ++y)
        {
            for (std::uint32_t x = 0; x < 4; ++x)
            {
                *screen.bitmap->Pixel32(x, y) = 10 * y + x;
            }
        }
        // Rows 1..3 to rows 2..4, or rows 2..4 to rows 1..3 (overlapping).
        auto command = down ? ScreenUpdate(4, 0, 2, 4, 5) : ScreenUpdate(4, 0, 1, 4, 4);
        // Parameters 8 and 9 are the left and top of the source. For this encoding the
        // destination's right and bottom are exclusive: (0, 2, 4, 5) covers columns 0 to 3 and
        // rows 2 to 4.
        command.AddParamUInt(8, 0);
        command.AddParamUInt(9, down ? 1 : 2);
        screen.Decode(command);
        // Column 0 of row y starts as 10 * y. Moving down, rows 2 to 4 must become 10, 20, 30;
        // copying from the top row first would spread 10 over all three. Moving up, rows 1 to 3
        // become 20, 30, 40 and row 4 keeps its 40.
        const std::uint32_t expected[6] = {
            0, down ? 10u : 20u, down ? 10u : 30u, down ? 20u : 40u, down ? 30u : 40u, 50};
        for (std::uint32_t y = 0; y < 6; ++y)
        {
            EXPECT_EQ(PixelAt(*screen.bitmap, 0, y), expected[y]) << y;
        }
    }
}

TEST(ScreenUpdateTest, PaletteBitmapInEveryDecoderChoice)
{
    const Bytes table2 = {0x1F, 0x00, 0xE0, 0x03};         // 16-bit blue, green
    const Bytes table4 = Words({0x000000FF, 0x0000FF00});  // alpha forced to 0xFF
    // With 130 entries the table has more colours than a 7-bit index can reach, which selects the
    // byte marker format. Only entry 129 is filled, so the right colour proves that the index was
    // read as a full byte.
    Bytes table130(130 * 4, 0);
    Bytes table130of16(130 * 2, 0);
    klhelper::WriteLE32(&table130[129 * 4], 0x00123456);
    table130of16[129 * 2] = 0x34;
    table130of16[129 * 2 + 1] = 0x12;
    struct Case
    {
        const char* name;
        std::uint32_t depth;
        Bytes table;
        Bytes data;
        std::uint32_t first;  // the first pixel (unit) afterwards
        std::uint32_t last;
    };
    // In the 128-colour format a byte below 0x80 is one pixel, and a byte with the top bit set is
    // an index followed by a run length: 0x00, 0x81, 0x03 gives colour 0 once and colour 1 three
    // times. In the byte marker format 0xFF introduces a value and a count: 0x12, 0xFF, 0x34, 3
    // gives 0x12 once and 0x34 three times. The 2-byte and 4-byte formats have the same shape in
    // wider units.
    const Case cases[] = {
        {"4 bits: byte marker format", 4, {}, {0x12, 0xFF, 0x34, 3}, 0x12, 0x34},
        {"16 bits without table: 2-byte marker format",
         16,
         {},
         {0x9E, 0xB0, 0x21, 0x43, 4, 0},
         0x4321,
         0x4321},
        {"16 bits, 2 colours: 128-colour format", 16, table2, {0x00, 0x81, 0x03}, 0x001F, 0x03E0},
        {"16 bits, 130 colours: byte marker format",
         16,
         table130of16,
         {0xFF, 129, 4},
         0x1234,
         0x1234},
        {"32 bits without table: 4-byte marker format",
         32,
         {},
         Words({kMarker32, 0x00ABCDEF, 4}),
         0xFFABCDEF,
         0xFFABCDEF},
        {"32 bits, 2 colours: 128-colour format",
         32,
         table4,
         {0x01, 0x80, 0x03},
         0xFF00FF00,
         0xFF0000FF},
        {"32 bits, 130 colours: byte marker format",
         32,
         table130,
         {0xFF, 129, 4},
         0xFF123456,
         0xFF123456},
        {"8 bits: nothing", 8, {}, {1, 2, 3, 4}, 0, 0},
        {"255 colours: nothing", 32, Bytes(255 * 4, 7), {0, 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Screen screen(8, 1, c.depth);
        // Four pixels; at 4 bits the rectangle's pixels 0..7 are bytes 0..3.
        auto command = ScreenUpdate(9, 0, 0, c.depth == 4 ? 7 : 3, 0);
        AddBytes(command, 5, c.data);
        if (!c.table.empty())
        {
            AddBytes(command, 11, c.table);
        }
        screen.Decode(command);
        const UnitPlane plane = UnitPlane::OfBitmap(*screen.bitmap);
        // Puts one unit together from its bytes, lowest first, so a single comparison serves
        // bitmaps with units of one, two or four bytes.
        auto unit = [&](std::uint32_t i)
        {
            std::uint32_t value = 0;
            for (std::uint32_t b = 0; b < plane.unitBytes; ++b)
            {
                value |= std::uint32_t{screen.bitmap->Row(0)[i * plane.unitBytes + b]} << (8 * b);
            }
            return value;
        };
        EXPECT_EQ(unit(0), c.first);
        EXPECT_EQ(unit(3), c.last);
        // Unit 4 lies just right of the rectangle and must stay untouched.
        EXPECT_EQ(unit(4), 0u);
    }
}

TEST(ScreenUpdateTest, InterlacedPalettePassesAndAKeptColourTable)
{
    Screen screen(4, 16, 8);
    auto header = ScreenUpdate(7, 0, 0, 3, 15);
    // In a header, parameter 13 is the distance between the rows of a pass; in a data command it
    // is the pass's first row. With step 8 and 16 rows, each pass fills two rows.
    AddByte(header, 13, 8);
    AddBytes(header, 11, Bytes{0x10, 0x20});
    screen.Decode(header);
    // The passes of 8: first rows 0, 4, 2, 6, 1, 5, 3, 7; each a run of index 1.
    const std::uint8_t order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int pass = 0; pass < 8; ++pass)
    {
        auto data = ScreenUpdate(8, 0, 0, 0, 0);
        AddByte(data, 13, order[pass]);
        // Two rows of 4 pixels make a run of 8. The pass starting at row 7 uses index 0 instead of
        // 1, so rows 7 and 15 end up as 0x10 and the others as 0x20. The rectangle in the data
        // command plays no part, as the header has already set the area.
        AddBytes(data, 5, pass == 7 ? Bytes{0x80, 8} : Bytes{0x81, 8});
        screen.Decode(data);
    }
    for (std::uint32_t y = 0; y < 16; ++y)
    {
        EXPECT_EQ(screen.bitmap->Row(y)[3], y % 8 == 7 ? 0x10 : 0x20) << y;
    }
    // A new header without table keeps the colour table, and a pass with
    // parameter 12 uses the byte marker format with raw bytes instead.
    auto again = ScreenUpdate(7, 0, 0, 3, 0);
    AddByte(again, 13, 1);
    screen.Decode(again);
    auto pass = ScreenUpdate(8, 0, 0, 0, 0);
    // Index 0 once and then index 1 twice. The row held 0x20 throughout, so the 0x10 at its start
    // shows that the kept table was used.
    AddBytes(pass, 5, Bytes{0x00, 0x81, 0x02});
    screen.Decode(pass);
    EXPECT_EQ(screen.bitmap->Row(0)[0], 0x10);
    EXPECT_EQ(screen.bitmap->Row(0)[2], 0x20);
    auto raw = ScreenUpdate(8, 0, 0, 0, 0);
    // The value of parameter 12 is the marker byte itself. The data below therefore means 0x55
    // once and then 0x66 three times, written without a table lookup.
    AddByte(raw, 12, 0xAA);
    AddBytes(raw, 5, Bytes{0x55, 0xAA, 0x66, 3});
    screen.Decode(raw);
    EXPECT_EQ(screen.bitmap->Row(0)[0], 0x55);
    EXPECT_EQ(screen.bitmap->Row(0)[3], 0x66);

    // A header without row step: the pass still ends, taken with step 1.
    auto noStep = ScreenUpdate(7, 0, 0, 3, 15);
    screen.Decode(noStep);
    auto all = ScreenUpdate(8, 0, 0, 0, 0);
    AddByte(all, 12, 0xAA);
    // The header's area is 4 x 16 pixels, so a run of 64 reaches the last row only if the rows are
    // taken one after another.
    AddBytes(all, 5, Bytes{0xAA, 0x77, 64});
    screen.Decode(all);
    EXPECT_EQ(screen.bitmap->Row(15)[3], 0x77);

    // At 4 bits the redraw widens the byte rectangle to pixels.
    Screen grey(8, 2, 4);
    // The rectangle counts bytes across: bytes 1 and 2 hold pixels 2 to 5, which gives the
    // exclusive right edge 6 in the redraw below. Two bytes in each of two rows match the run of
    // 4.
    auto header4 = ScreenUpdate(7, 1, 0, 2, 1);
    AddByte(header4, 13, 1);
    AddBytes(header4, 11, Bytes{0x12});
    grey.Decode(header4);
    // Cleared here so that the first recorded redraw belongs to the pass and not to the header.
    grey.redraws.clear();
    auto pass4 = ScreenUpdate(8, 0, 0, 0, 0);
    AddBytes(pass4, 5, Bytes{0x80, 4});
    grey.Decode(pass4);
    ASSERT_FALSE(grey.redraws.empty());
    EXPECT_EQ(grey.redraws[0].rect, CRect(2, 0, 6, 2));
    EXPECT_EQ(grey.bitmap->Row(1)[2], 0x12);
    EXPECT_EQ(grey.bitmap->Row(1)[3], 0x00);
}

// Parameter 25 is the index of the first tile. Parameter 27 is a bit mask of the tiles after it,
// lowest bit first: with first tile 10, the mask 0x05 adds tiles 11 and 13. Without a mask the
// command covers one tile.
klhelper::BCommand TileUpdate(std::uint8_t encoding, std::uint16_t first, const Bytes& further = {})
{
    klhelper::BCommand command(2, 4, nullptr);
    AddByte(command, 0, encoding);
    kltest::AddUShort(command, 25, first);
    if (!further.empty())
    {
        AddBytes(command, 27, further);
    }
    return command;
}

// Wraps a payload as a type 1 chunk with its length in two bytes, low byte first. The payload must
// therefore be at most 65535 bytes.
Bytes Chunk(const Bytes& payload)
{
    Bytes chunk = {1, static_cast<std::uint8_t>(payload.size()),
                   static_cast<std::uint8_t>(payload.size() >> 8)};
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

TEST(TileArrayTest, GridTileListAndSolidTiles)
{
    Screen screen(1000, 700);
    screen.UseTiles(64);
    const auto& tiles = *screen.decoder.GetTileArrayDecoder();
    // 1000 / 64 and 700 / 64 are rounded up to 16 columns and 11 rows. Tiles in the last column
    // and row are cut at the bitmap's edge, so tile 175 = 10 * 16 + 15 is only 40 x 60 pixels.
    EXPECT_EQ(tiles.GetColumns(), 16u);
    EXPECT_EQ(tiles.GetRows(), 11u);
    EXPECT_EQ(tiles.GetTileRect(15), CRect(960, 0, 1000, 64));
    EXPECT_EQ(tiles.GetTileRect(175), CRect(960, 640, 1000, 700));

    // Tiles 10, 11 and 13 in one colour.
    auto solid = TileUpdate(10, 10, {0x05});
    // A colour is sent as blue, green, red, and the decoder sets the alpha to 0xFF.
    AddBytes(solid, 28, Bytes{0x33, 0x22, 0x11});
    screen.Decode(solid);
    for (const std::uint32_t index : {10u, 11u, 13u})
    {
        const CRect r = tiles.GetTileRect(index);
        EXPECT_EQ(PixelAt(*screen.bitmap, r.left, r.top), 0xFF112233u) << index;
        EXPECT_EQ(PixelAt(*screen.bitmap, r.right - 1, r.bottom - 1), 0xFF112233u) << index;
    }
    EXPECT_EQ(PixelAt(*screen.bitmap, tiles.GetTileRect(12).left, 0), 0u);
    ASSERT_FALSE(screen.redraws.empty());
    // One redraw covers the bounding box of the drawn tiles, from 10 * 64 = 640 to 14 * 64 = 896.
    // It includes tile 12 although that was not drawn.
    EXPECT_EQ(screen.redraws.back().rect, CRect(640, 0, 896, 64));

    // Indexes beyond the grid are ignored; a wrong colour count does nothing.
    auto beyond = TileUpdate(10, 175, {0xFF, 0xFF});
    AddBytes(beyond, 28, Bytes{0x01, 0x02, 0x03});
    screen.Decode(beyond);
    EXPECT_EQ(PixelAt(*screen.bitmap, 999, 699), 0xFF030201u);
    auto wrong = TileUpdate(10, 0);
    AddBytes(wrong, 28, Bytes{0x01, 0x02, 0x03, 0x04});
    // Four bytes are not one 3-byte colour, so tile 0 stays empty.
    screen.Decode(wrong);
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), 0u);
}

TEST(TileArrayTest, TwoColourTilesAtBothDepths)
{
    Screen screen(22, 26);
    screen.UseTiles(32);
    auto command = TileUpdate(11, 0);
    // The second colour is sent as a difference from the first: blue 0x0A + 0x01 = 0x0B, with
    // green and red unchanged.
    AddBytes(command, 28, Bytes{0x0A, 0x14, 0x1E, 0x01, 0x00, 0x00});
    // 22 x 26 pixels need a mask of 72 bytes; this chunk covers 16 pixels.
    AddBytes(command, 29, Chunk(Bytes{0x01, 0x80}));
    screen.Decode(command);
    // A set mask bit selects the first colour and a clear one the second, counting from the lowest
    // bit of each byte. Pixel 0 is bit 0 of 0x01 and pixel 15 is bit 7 of 0x80, so both show the
    // first colour, and pixel 1 shows the second.
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(PixelAt(*screen.bitmap, 1, 0), 0xFF1E140Bu);
    EXPECT_EQ(PixelAt(*screen.bitmap, 15, 0), 0xFF1E140Au);
    EXPECT_EQ(PixelAt(*screen.bitmap, 16, 0), 0u);  // beyond the chunk

    Screen sixteen(8, 8);
    sixteen.UseTiles(8, 16);
    auto pair = TileUpdate(11, 0);
    AddBytes(pair, 28, Bytes{0xFF, 0x7F, 0x01, 0x00});  // white, then + 1 (wraps to 0x8000)
    // One mask byte for each row of 8 pixels: 0x0F gives the left four the first colour and the
    // right four the second.
    AddBytes(pair, 29, Chunk(Bytes(8, 0x0F)));
    sixteen.Decode(pair);
    // Each 5-bit channel is shifted left by 3, so the full value 31 becomes 0xF8. The second
    // colour, 0x8000, has all its channel bits clear and comes out black.
    EXPECT_EQ(PixelAt(*sixteen.bitmap, 0, 0), 0xFFF8F8F8u);
    EXPECT_EQ(PixelAt(*sixteen.bitmap, 4, 0), 0xFF000000u);
}

TEST(TileArrayTest, PaletteTilesDecodeStripByStrip)
{
    Screen screen(32, 16);
    screen.UseTiles(8);
    // Tiles 1, 2 (one strip) and 3 (own strip? no: consecutive in the row,
    // so 1..3 is one strip) and 4 in the next row... the grid has 4 columns:
    // tiles 1, 2, 3 form one strip, tile 4 starts row 1 and a strip of its own.
    auto command = TileUpdate(12, 1, {0x07});
    AddBytes(command, 28, Bytes{0x01, 0x00, 0x00, 0x01, 0x00, 0x00});  // colours 1 and 2
    Bytes strip1 = {0x81, 192};                                        // 24 x 8 pixels of colour 2
    Bytes strip2 = {0x80, 64};
    // Each strip has a chunk of its own, and the chunks follow the order of the strips.
    Bytes chunks = Chunk(strip1);
    const Bytes second = Chunk(strip2);
    chunks.insert(chunks.end(), second.begin(), second.end());
    AddBytes(command, 29, chunks);
    screen.Decode(command);
    EXPECT_EQ(PixelAt(*screen.bitmap, 7, 0), 0u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 8, 0), 0xFF000002u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 31, 7), 0xFF000002u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 8), 0xFF000001u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 7, 15), 0xFF000001u);
    // This pixel belongs to tile 5, which the mask 0x07 after tile 1 does not select.
    EXPECT_EQ(PixelAt(*screen.bitmap, 8, 8), 0u);
}

TEST(TileArrayTest, LowColourTilesRebuildEightBitChannelsFromNibblePlanes)
{
    // A tile of width 3 and height 1: planes of 2 bytes a row; the third
    // pixel sits in the high halves of the high-nibble planes and the low
    // halves of the low-nibble planes.
    Screen screen(3, 1);
    screen.UseTiles(8);
    // Pixel 0 takes the first nibble of each plane: blue 1 and A, green 4 and D, red 7 and 1,
    // which gives 0xFF714D1A. The tile is cut to the 3 x 1 bitmap, so six planes of 2 bytes are
    // all it needs.
    const Bytes planes = {
        0x12, 0x30,  // blue high nibbles: 1, 2, 3
        0x45, 0x60,  // green high
        0x78, 0x90,  // red high
        0xAB, 0x0C,  // blue low nibbles: A, B, C
        0xDE, 0x0E,  // green low (15 would be the marker)
        0x12, 0x03,  // red low
    };
    auto command = TileUpdate(20, 0);
    AddBytes(command, 29, Chunk(planes));
    screen.Decode(command);
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), 0xFF714D1Au);
    EXPECT_EQ(PixelAt(*screen.bitmap, 1, 0), 0xFF825E2Bu);
    EXPECT_EQ(PixelAt(*screen.bitmap, 2, 0), 0xFF936E3Cu);

    Screen sixteen(2, 1);
    sixteen.UseTiles(8, 16);
    auto pair = TileUpdate(20, 0);
    // For 16-bit tiles this encoding carries the 2-byte marker format instead of planes: marker,
    // value 0x001F, count 2. Blue 31 becomes 0xF8.
    AddBytes(pair, 29, Chunk(Bytes{0x9E, 0xB0, 0x1F, 0x00, 0x02, 0x00}));
    sixteen.Decode(pair);
    EXPECT_EQ(PixelAt(*sixteen.bitmap, 1, 0), 0xFF0000F8u);
}

TEST(TileArrayTest, TileCacheStoreAndRestore)
{
    kltest::LogFileCapture log;
    Screen screen(16, 8);
    screen.UseTiles(8);
    *screen.bitmap->Pixel32(1, 1) = 0xFF123456;
    auto store = TileUpdate(15, 0, {0x01});
    // One key for each selected tile, in order: 111 for tile 0 and 222 for tile 1.
    AddBytes(store, 30, Words({111, 222}));
    screen.Decode(store);
    auto three = TileUpdate(15, 0, {0x01});
    // Two tiles but a single key: the whole command is refused, so not even the first tile is
    // stored under 333.
    AddBytes(three, 30, Words({333}));
    screen.Decode(three);
    EXPECT_TRUE(log.Contains("CTileArrayDecoder::StoreTilesInCache tiles don't match"));
    EXPECT_FALSE(screen.decoder.GetCacheManager().GetTileCache()->HasKey(333));

    // Cleared so that the pixel checked below can come only from the cache.
    std::memset(screen.bitmap->GetData(), 0, screen.bitmap->GetSize());
    auto restore = TileUpdate(16, 1);
    AddBytes(restore, 30, Words({111}));  // tile 0's pixels into tile 1
    screen.Decode(restore);
    // Pixel (1, 1) of tile 0 lands at (8 + 1, 1), since tile 1 starts at column 8.
    EXPECT_EQ(PixelAt(*screen.bitmap, 9, 1), 0xFF123456u);
    auto unknown = TileUpdate(16, 0);
    AddBytes(unknown, 30, Words({999}));
    screen.Decode(unknown);
    EXPECT_TRUE(log.Contains("CTileCache::RestoreTile() crc not found!"));
    // This command selects one tile and has no key list at all, which counts as a mismatch too.
    auto mismatch = TileUpdate(16, 0);
    screen.Decode(mismatch);
    EXPECT_TRUE(log.Contains("CTileArrayDecoder::RestoreTilesFromCache tiles don't match"));
}

TEST(CacheCommandTest, HandshakeWindowsAndScrolledLines)
{
    kltest::LogFileCapture log;
    Screen screen(120, 30);
    klhelper::BCommand handshake(36, 4, nullptr);
    handshake.AddParamUInt(1, 5);
    // Parameter 2 sets the smallest size worth caching; the update cache must show 100 afterwards.
    handshake.AddParamUInt(2, 100);
    auto reply = screen.decoder.ConfigureCaching(handshake, screen.bitmap, screen.callback);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetCommandType(), 36);
    // The reply answers the partner's 5 with the own level 2, and parameter 15 reports the cache
    // size limit.
    EXPECT_EQ(reply->GetParamUInt(1).second, 2u);
    EXPECT_EQ(reply->GetParamUInt(15).second, 429916160u);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetCachingLevel(), 2);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetUpdateCache()->GetMinEntrySize(), 100u);
    EXPECT_TRUE(log.Contains("Compress: Caching active, partners version is 5, own version is 2"));

    for (std::uint32_t y = 0; y < 30; ++y)
    {
        for (std::uint32_t x = 0; x < 120; ++x)
        {
            *screen.bitmap->Pixel32(x, y) = y << 8 | x;
        }
    }
    // A window stored with (10, 10, 110, 19) holds 10 rows of 400 bytes;
    // restoring it into (0, 0, 50, 4) writes 5 rows of 200 bytes at (0, 0).
    klhelper::BCommand store(36, 4, nullptr);
    // Parameter 6 is the number of the window the command is about. Parameter 4 asks to store its
    // pixels and parameter 5, further down, to restore them.
    store.AddParamUInt(6, 77);
    kltest::AddWireRect(store, 7, 10, 10, 110, 19);
    AddByte(store, 4, 1);
    EXPECT_EQ(screen.decoder.ConfigureCaching(store, screen.bitmap, screen.callback), nullptr);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetWindowCache()->GetByteTotal(), 4000u);
    klhelper::BCommand restore(36, 4, nullptr);
    restore.AddParamUInt(6, 77);
    kltest::AddWireRect(restore, 7, 0, 0, 50, 4);
    AddByte(restore, 5, 1);
    screen.decoder.ConfigureCaching(restore, screen.bitmap, screen.callback);
    // Each pixel encodes its old row and column, so (0, 0) must show row 10, column 10, and (49,
    // 4) must show row 14, column 59. The next two checks lie just outside the restored area and
    // must still show their own positions.
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 0), (10u << 8) | 10u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 49, 4), (14u << 8) | 59u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 50, 0), 50u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 0, 5), 5u << 8);

    // Lines: rows 20..23 with row 21 flagged; the counter set by a reset.
    klhelper::BCommand reset(36, 4, nullptr);
    // Parameter 10 empties the window cache, and parameter 14 sets the line counter from which the
    // next keys are numbered.
    AddByte(reset, 10, 1);
    reset.AddParamUInt(14, 500);
    screen.decoder.ConfigureCaching(reset, screen.bitmap, screen.callback);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetWindowCache()->GetEntryCount(), 0u);
    klhelper::BCommand lines(36, 4, nullptr);
    lines.AddParamUInt(6, 5);
    kltest::AddWireRect(lines, 7, 0, 20, 8, 23);
    AddByte(lines, 8, 1);
    // One flag for each row. A flagged row is neither stored nor given a number, so three rows
    // take the counter from 500 to 503.
    AddBytes(lines, 12, Bytes{0, 1, 0, 0});
    screen.decoder.ConfigureCaching(lines, screen.bitmap, screen.callback);
    EXPECT_EQ(screen.decoder.GetCacheManager().GetScrollCache()->GetLineCounter(), 503u);
    // Keys 501 (row 20), 502 (row 22), 503 (row 23); 999 is unknown.
    klhelper::BCommand scroll(36, 4, nullptr);
    scroll.AddParamUInt(6, 5);
    kltest::AddWireRect(scroll, 7, 0, 0, 8, 2);
    AddBytes(scroll, 9, Words({0, 503, 1, 999, 2, 501}));
    screen.redraws.clear();
    screen.decoder.ConfigureCaching(scroll, screen.bitmap, screen.callback);
    EXPECT_EQ(PixelAt(*screen.bitmap, 3, 0), (23u << 8) | 3u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 3, 2), (20u << 8) | 3u);
    EXPECT_EQ(PixelAt(*screen.bitmap, 3, 1), (11u << 8) | 13u);  // as the window restore left it
    EXPECT_TRUE(log.Contains("not found scrolled line 999 (ypos=1)"));
    ASSERT_EQ(screen.redraws.size(), 1u);
    EXPECT_EQ(screen.redraws[0].rect, CRect(0, 0, 9, 3));

    // Lines of another width drop the window's earlier lines.
    kltest::AddWireRect(lines, 7, 0, 20, 4, 20);
    lines.RemoveParam(12);
    screen.decoder.ConfigureCaching(lines, screen.bitmap, screen.callback);
    std::memset(screen.bitmap->GetData(), 0, screen.bitmap->GetSize());
    screen.decoder.ConfigureCaching(scroll, screen.bitmap, screen.callback);
    EXPECT_EQ(PixelAt(*screen.bitmap, 3, 0), 0u);
    EXPECT_TRUE(log.Contains("not found scrolled line 503 (ypos=0)"));

    klhelper::BCommand off(36, 4, nullptr);
    // A partner level of 0 switches caching off again.
    off.AddParamUInt(1, 0);
    screen.decoder.ConfigureCaching(off, screen.bitmap, screen.callback);
    EXPECT_FALSE(screen.decoder.GetCacheManager().IsCachingActive());
    EXPECT_TRUE(log.Contains("Compress: Caching deactivated!"));
}

}  // namespace
}  // namespace klshared
