#pragma once

#include <memory>
#include <vector>

#include "codec/cache/CCacheManager.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/wire/BCommand.h"
#include "tests/support/codec/CodecFixtures.h"

namespace kltest
{

// A remote screen that works in tiles: a 32-bit bitmap and a screen decoder
// with a tile grid over it, with the decoder's own caches.
struct TileScreen
{
    TileScreen(std::uint32_t tileSize, std::uint32_t width, std::uint32_t height,
               std::uint32_t depth = 32)
        : bitmap(MakeBitmap(width, height, 32))
    {
        decoder.SetTileArrayDecoder(klshared::CTileArrayDecoder::Create(
            tileSize, width, height, depth, decoder.GetCacheManager().GetJpegHeaderCache(),
            decoder.GetCacheManager().GetTileCache()));
    }

    void Decode(const klhelper::BCommand& command) { decoder.Decode(command, bitmap, {}, false); }
    void Decode(const std::vector<klhelper::BCommand>& commands)
    {
        for (const auto& command : commands)
        {
            Decode(command);
        }
    }

    std::shared_ptr<klshared::CBitmapBuffer> bitmap;
    klshared::CScreenUpdateDecoder decoder;
};

}  // namespace kltest
