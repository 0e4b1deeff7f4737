// The chunk stream of tile updates and the tile decoders that read it: the
// input's first bytes choose the tile encoding, the tile list and the
// colours, the rest is the chunk stream (parameter 29). The reader must stay
// inside the stream and the tiles inside the bitmap.
#include <cstdint>
#include <memory>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "codec/tiles/ChunkStream.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t selector = input.TakeByte();
    const std::uint8_t first = input.TakeByte();
    const std::vector<std::uint8_t> further = input.TakeBytes(input.TakeByte() & 7);
    const std::vector<std::uint8_t> colours = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> chunks = input.TakeRest();

    klshared::ChunkReader reader(
        klhelper::ByteArrayTuple::Copy(chunks.data(), static_cast<std::uint32_t>(chunks.size())));
    std::size_t total = 0;
    while (reader.Next() != 0)
    {
        total += reader.GetPayloadLength();
        klfuzz::Require(total <= chunks.size());
    }

    auto bitmap = klshared::CBitmapBuffer(35, 19, 32, 0, klshared::Dimensions{},
                                          klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CTileArrayDecoder tiles(8, 35, 19, (selector & 8) != 0 ? 16 : 32, nullptr, nullptr);
    klhelper::BCommand command(2, 4, nullptr);
    const std::uint8_t firstTile[2] = {first, 0};
    command.AddParam(25, firstTile, 2);
    command.AddParam(27, further.data(), static_cast<std::int32_t>(further.size()));
    command.AddParam(28, colours.data(), static_cast<std::int32_t>(colours.size()));
    command.AddParam(29, chunks.data(), static_cast<std::int32_t>(chunks.size()));
    CRect update;
    static constexpr int kEncodings[8] = {10, 11, 12, 20, 13, 13, 13, 13};
    tiles.DecodeTileEncoding(kEncodings[selector & 7], command, bitmap, update, false);
    klfuzz::Require(bitmap.GetRect().Contains(update));
    return 0;
}
