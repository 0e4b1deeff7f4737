// Re-encoding a partner's tile commands for a recording: the input's first
// bytes choose the stream depth, the quality, the tile list and the JPEG
// header parameters of the live command, the rest paints the screen copy.
// Every command made must name one tile of the grid and play back inside
// the bitmap; lossless tiles must play back exactly.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/cache/ScreenCaches.h"
#include "codec/recording/CTileArraySessionRecorder.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t selector = input.TakeByte();
    const std::uint8_t first = input.TakeByte();
    const std::vector<std::uint8_t> further = input.TakeBytes(input.TakeByte() & 7);
    const std::vector<std::uint8_t> header = input.TakeBytes(input.TakeByte() & 31);
    const std::uint32_t key = input.TakeUInt32();
    const std::vector<std::uint8_t> paint = input.TakeRest();

    constexpr std::uint32_t kWidth = 35;
    constexpr std::uint32_t kHeight = 19;
    const std::uint32_t depth = (selector & 1) != 0 ? 16 : 32;
    const bool lossless = (selector & 2) != 0;
    klshared::CBitmapBuffer screen(kWidth, kHeight, 32, 0, klshared::Dimensions{},
                                   klshared::CBitmapBuffer::ColorFormat::Default);
    std::memset(screen.GetData(), 0, screen.GetSize());
    if (!paint.empty())
    {
        // Few distinct values so that every tile class appears.
        for (std::uint32_t i = 0; i < kWidth * kHeight; ++i)
        {
            const std::uint8_t v = paint[i % paint.size()];
            reinterpret_cast<std::uint32_t*>(screen.GetData())[i] =
                (selector & 4) != 0 ? v * 0x01030507u : v * 0x00010101u;
        }
    }

    auto headers = std::make_shared<klshared::JpegHeaderCache>();
    if ((selector & 8) != 0 && !header.empty())
    {
        headers->Put(key, header.data(), static_cast<std::uint32_t>(header.size()));
    }
    klshared::CTileArraySessionRecorder recorder(8, kWidth, kHeight, depth, headers);
    recorder.SetQuality(lossless ? 100 : 75);
    klhelper::BCommand live(2, 4, nullptr);
    const std::uint8_t firstTile[2] = {first, 0};
    live.AddParam(25, firstTile, 2);
    live.AddParam(27, further.data(), static_cast<std::int32_t>(further.size()));
    if ((selector & 16) != 0)
    {
        live.AddParam(17, header.data(), static_cast<std::int32_t>(header.size()));
    }
    if ((selector & 32) != 0)
    {
        live.AddParamUInt(18, key);
    }
    recorder.InlineJpegHeader(live);

    std::vector<klhelper::BCommand> out;
    recorder.ReencodeTiles(live, screen, out);
    klshared::CBitmapBuffer player(kWidth, kHeight, 32, 0, klshared::Dimensions{},
                                   klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CTileArrayDecoder tiles(8, kWidth, kHeight, depth,
                                      std::make_shared<klshared::JpegHeaderCache>(), nullptr);
    for (const auto& command : out)
    {
        const auto [hasTile, index] = command.GetParamUShort(25);
        klfuzz::Require(hasTile != 0 && index < tiles.GetTileCount() && !command.HasParam(27));
        CRect update;
        const int encoding = command.GetParamUChar(0).second;
        klfuzz::Require(encoding == 10 || encoding == 11 || encoding == 12 || encoding == 20 ||
                        (encoding == 13 && !lossless));
        tiles.DecodeTileEncoding(encoding, command, player, update, false);
        klfuzz::Require(update == tiles.GetTileRect(index));
        if (lossless && depth == 32)
        {
            for (std::int32_t y = update.top; y < update.bottom; ++y)
            {
                for (std::int32_t x = update.left; x < update.right; ++x)
                {
                    const auto px = static_cast<std::uint32_t>(x);
                    const auto py = static_cast<std::uint32_t>(y);
                    klfuzz::Require(*player.Pixel32(px, py) ==
                                    (*screen.Pixel32(px, py) | 0xFF000000u));
                }
            }
        }
    }
    return 0;
}
