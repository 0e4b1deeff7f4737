#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::AddByte;
using kltest::AddBytes;
using kltest::AddUShort;
using kltest::AddWireRect;
using kltest::Bytes;
using kltest::ScreenUpdate;
using kltest::Words;

constexpr std::int32_t kMax = 0x7FFFFFFF;
constexpr std::int32_t kMin = -0x7FFFFFFF - 1;

klhelper::BCommand WithData(klhelper::BCommand command, const Bytes& data)
{
    AddBytes(command, 5, data);
    return command;
}

klhelper::BCommand CacheCommand(const std::function<void(klhelper::BCommand&)>& fill)
{
    klhelper::BCommand command(36, 4, nullptr);
    command.AddParamUInt(6, 3);
    fill(command);
    return command;
}

klhelper::BCommand Tiles(std::uint8_t encoding, std::uint16_t first,
                         const std::function<void(klhelper::BCommand&)>& fill)
{
    klhelper::BCommand command(2, 4, nullptr);
    AddByte(command, 0, encoding);
    AddUShort(command, 25, first);
    fill(command);
    return command;
}

struct HostileCase
{
    const char* name;
    std::uint32_t depth;
    std::vector<klhelper::BCommand> commands;  // screen updates, or type 36 for the cache command
};

std::vector<HostileCase> Cases()
{
    const Bytes lots(100000, 0xFF);
    const Bytes runs = Words({kMarker32, 0x7FFFFFFF, 1, kMarker32, 0x7FFFFFFF, 2});
    std::vector<HostileCase> cases;
    cases.push_back({"run-length rectangle beyond the bitmap",
                     32,
                     {WithData(ScreenUpdate(2, 0, 0, 1000, 5), runs),
                      WithData(ScreenUpdate(1, -5, 0, 10, 5), runs),
                      WithData(ScreenUpdate(2, kMin, kMin, kMax, kMax), runs),
                      WithData(ScreenUpdate(2, 60, 30, 63, 40), runs)}});
    cases.push_back(
        {"runs far longer than their row",
         32,
         {WithData(ScreenUpdate(2, 0, 0, 63, 31), runs),
          WithData(ScreenUpdate(1, 10, 3, 20, 4), Words({kMarker32, 0xFFFFFFFFu, 5}))}});
    auto copy = ScreenUpdate(4, 0, 0, 10, 10);
    copy.AddParamUInt(8, 0xFFFFFFF0u);
    copy.AddParamUInt(9, 5);
    auto copyOut = ScreenUpdate(4, 60, 30, kMax, kMax);
    cases.push_back({"rectangle copies outside the bitmap", 32, {copy, copyOut}});
    cases.push_back(
        {"JPEG garbage and rectangles beyond the bitmap",
         32,
         {WithData(ScreenUpdate(5, 0, 0, 63, 31),
                   Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0xFF, 0xFF, 0xFF, 0xFF, 3}),
          WithData(ScreenUpdate(5, 0, 0, 6400, 3100), lots),
          WithData(ScreenUpdate(5, 0, 0, 63, 31), lots)}});
    auto header = ScreenUpdate(7, 0, 0, 63, 31);
    AddBytes(header, 11, Bytes{1, 2});
    auto pass = WithData(ScreenUpdate(8, 0, 0, 0, 0), lots);
    AddByte(pass, 13, 255);
    auto bigHeader = ScreenUpdate(7, 0, 0, 1000, 1000);
    cases.push_back({"palette passes without step, past the bottom, beyond the bitmap",
                     8,
                     {header, WithData(ScreenUpdate(8, 0, 0, 0, 0), lots), pass, bigHeader,
                      WithData(ScreenUpdate(8, 0, 0, 0, 0), lots)}});
    auto partialTable = WithData(ScreenUpdate(9, 0, 0, 63, 31), Bytes{0x80, 0xFF, 1, 2, 3});
    AddBytes(partialTable, 11, Bytes{1, 2, 3});
    cases.push_back({"palette bitmaps with a cut table and odd 4-bit edges", 32, {partialTable}});
    cases.push_back({"4-bit palette bitmap at the right edge",
                     4,
                     {WithData(ScreenUpdate(9, 63, 0, 63, 31), lots),
                      WithData(ScreenUpdate(9, 0, 0, 64, 31), lots)}});
    cases.push_back({"tile lists far past the grid",
                     32,
                     {Tiles(10, 65535,
                            [&](auto& c)
                            {
                                AddBytes(c, 27, lots);
                                AddBytes(c, 28, Bytes{1, 2, 3});
                            }),
                      Tiles(10, 5,
                            [&](auto& c)
                            {
                                AddBytes(c, 27, lots);
                                AddBytes(c, 28, Bytes{1, 2, 3});
                            })}});
    cases.push_back({"chunks whose lengths lie",
                     32,
                     {Tiles(11, 0,
                            [&](auto& c)
                            {
                                AddBytes(c, 27, Bytes{0xFF});
                                AddBytes(c, 28, Bytes{1, 2, 3, 4, 5, 6});
                                AddBytes(c, 29, Bytes{2, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2});
                            }),
                      Tiles(12, 0,
                            [&](auto& c)
                            {
                                AddBytes(c, 27, Bytes{0xFF});
                                AddBytes(c, 28, Bytes(200 * 3, 1));
                                AddBytes(c, 29, Bytes{1, 0x10, 0x00, 0xFF, 0x05, 0xFF});
                            }),
                      Tiles(20, 0,
                            [&](auto& c)
                            {
                                AddBytes(c, 27, Bytes{0xFF});
                                AddBytes(c, 29, Bytes{1, 6, 0, 0x0F, 0x01, 0xFF, 0x0F, 0x02, 0xFF});
                            })}});
    cases.push_back(
        {"JPEG tiles with insets beyond the tile and broken headers",
         32,
         {Tiles(13, 0,
                [&](auto& c)
                {
                    AddBytes(c, 17,
                             Bytes{0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0});
                    c.AddParamUInt(33, 0xFFFFFFFFu);
                    AddBytes(c, 29, lots);
                }),
          Tiles(13, 1,
                [&](auto& c)
                {
                    AddBytes(c, 17,
                             Bytes{0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0});
                    AddBytes(c, 29, lots);
                }),
          Tiles(13, 1,
                [&](auto& c) {
                    AddBytes(c, 29, Bytes{0xFF, 0xDA, 0, 2});
                })}});
    cases.push_back({"video regions beyond the screen and garbage frames",
                     32,
                     {[&]
                      {
                          auto c = ScreenUpdate(19, kMin, kMin, kMax, kMax);
                          AddByte(c, 20, 1);
                          c.AddParamUInt(24, 0xFFFFFFFFu);
                          AddByte(c, 23, 1);
                          return c;
                      }(),
                      [&]
                      {
                          auto c = ScreenUpdate(19, 0, 0, 0, 0);
                          AddBytes(c, 29, lots);
                          c.AddParamUInt(21, 0xFFFFFFFFu);
                          AddByte(c, 22, 255);
                          return c;
                      }()}});
    cases.push_back({"window stores and restores beyond the bitmap",
                     32,
                     {CacheCommand(
                          [](auto& c)
                          {
                              AddWireRect(c, 7, kMin, kMin, kMax, kMax);
                              AddByte(c, 4, 1);
                          }),
                      CacheCommand(
                          [](auto& c)
                          {
                              AddWireRect(c, 7, 40, 20, 1000, 1000);
                              AddByte(c, 4, 1);
                          }),
                      CacheCommand(
                          [](auto& c)
                          {
                              AddWireRect(c, 7, 60, 30, kMax, kMax);
                              AddByte(c, 5, 1);
                          }),
                      CacheCommand(
                          [](auto& c)
                          {
                              AddWireRect(c, 7, -10, -10, 70, 70);
                              AddByte(c, 5, 1);
                          })}});
    cases.push_back(
        {"scrolled lines over every row of the signed range",
         32,
         {CacheCommand(
              [&](auto& c)
              {
                  AddWireRect(c, 7, 0, kMin, 64, kMax);
                  AddByte(c, 8, 1);
                  AddBytes(c, 12, lots);
              }),
          CacheCommand(
              [&](auto& c)
              {
                  AddWireRect(c, 7, -5, 0, kMax, 40);
                  AddByte(c, 8, 1);
              }),
          CacheCommand(
              [&](auto& c)
              {
                  AddWireRect(c, 7, 30, 0, 100, 40);
                  Bytes pairs;
                  for (std::uint32_t key = 0; key < 200; ++key)
                  {
                      const Bytes pair = Words({key % 3 == 0 ? 0x80000000u : key % 40, key});
                      pairs.insert(pairs.end(), pair.begin(), pair.end());
                  }
                  AddBytes(c, 9, pairs);
              })}});
    cases.push_back({"removal lists and versions out of range",
                     32,
                     {CacheCommand(
                         [&](auto& c)
                         {
                             c.AddParamUInt(1, 0xFFFFFFFFu);
                             AddBytes(c, 3, lots);
                             c.AddParamUInt(11, 2);
                             AddByte(c, 10, 1);
                         })}});
    return cases;
}

TEST(HostileInputTest, EveryInputIsRefusedOrClippedInBoundedTime)
{
    kltest::LogFileCapture log(
        klhelper::LogLevelCritical);  // the refusals log; keep the file small
    for (const HostileCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        auto bitmap = kltest::MakeBitmap(64, 32, c.depth, 0x5A);
        CScreenUpdateDecoder decoder;
        decoder.SetTileArrayDecoder(CTileArrayDecoder::Create(
            16, 64, 32, 32, decoder.GetCacheManager().GetJpegHeaderCache(),
            decoder.GetCacheManager().GetTileCache()));
        std::vector<CRect> redrawn;
        const auto callback = [&](const CRect& r, bool, bool) { redrawn.push_back(r); };
        const auto start = std::chrono::steady_clock::now();
        for (const auto& command : c.commands)
        {
            if (command.GetCommandType() == 36)
            {
                decoder.ConfigureCaching(command, bitmap, callback);
            }
            else
            {
                decoder.Decode(command, bitmap, callback, true);
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        for (const CRect& r : redrawn)
        {
            EXPECT_TRUE(bitmap->GetRect().Contains(r))
                << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        }
    }
}

TEST(HostileInputTest, TileGridsBeyondTheSixteenBitIndexAreRefused)
{
    kltest::LogFileCapture log;
    EXPECT_EQ(CTileArrayDecoder::Create(1, 65535, 65535, 32, nullptr, nullptr), nullptr);
    EXPECT_EQ(CTileArrayDecoder::Create(0, 100, 100, 32, nullptr, nullptr), nullptr);
    EXPECT_EQ(CTileArrayDecoder::Create(16, 0, 100, 32, nullptr, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("CTileArrayDecoder: tile grid 65535 x 65535 of tile size 1 refused"));
    const auto largest = CTileArrayDecoder::Create(1, 256, 256, 32, nullptr, nullptr);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->GetTileCount(), 65536u);
}

}  // namespace
}  // namespace klshared
