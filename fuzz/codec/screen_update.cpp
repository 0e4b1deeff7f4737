// Screen commands from a partner: a first byte choosing the bitmap's depth
// and whether tiles are on, then any number of commands in wire form, each
// decoded as a screen update (or as the cache command, type 36). Nothing may
// be read or written outside the bitmap, and every redraw lies inside it.
#include <cstdint>
#include <memory>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t setup = input.TakeByte();
    static const std::uint32_t kDepths[4] = {32, 16, 8, 4};
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        61, 37, kDepths[setup & 3], 0, klshared::Dimensions{},
        klshared::CBitmapBuffer::ColorFormat::Default);
    std::uint32_t now = 1;
    klshared::CScreenUpdateDecoder decoder([&now] { return now += 300; });
    if ((setup & 4) != 0)
    {
        decoder.SetTileArrayDecoder(klshared::CTileArrayDecoder::Create(
            (setup & 8) != 0 ? 16 : 7, 61, 37, (setup & 16) != 0 ? 16 : 32,
            decoder.GetCacheManager().GetJpegHeaderCache(),
            decoder.GetCacheManager().GetTileCache()));
    }
    const auto redraw = [&](const CRect& rect, bool, bool)
    { klfuzz::Require(bitmap->GetRect().Contains(rect)); };
    const std::vector<std::uint8_t> rest = input.TakeRest();
    std::size_t at = 0;
    while (at < rest.size())
    {
        klhelper::BCommand command;
        const std::int32_t used =
            command.Parse(rest.data() + at, static_cast<std::int32_t>(rest.size() - at));
        if (used <= 0)
        {
            break;
        }
        at += static_cast<std::size_t>(used);
        if (command.GetCommandType() == 36)
        {
            decoder.ConfigureCaching(command, bitmap, redraw);
        }
        else
        {
            decoder.Decode(command, bitmap, redraw, (setup & 32) != 0);
        }
    }
    return 0;
}
