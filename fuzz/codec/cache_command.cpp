// Cache commands from a partner, interleaved with cached screen updates: a
// sequence of commands in wire form on a 32-bit bitmap with caching on.
// Stores and restores must stay in the bitmap and in the offered budget.
#include <cstdint>
#include <memory>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "core/wire/BCommand.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    auto bitmap = std::make_shared<klshared::CBitmapBuffer>(
        45, 23, 32, 0, klshared::Dimensions{}, klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CScreenUpdateDecoder decoder([] { return 1u; });
    decoder.GetCacheManager().SetCachingLevel(2);
    decoder.GetCacheManager().SetBudget(1 << 20);
    const auto redraw = [&](const CRect& rect, bool, bool)
    { klfuzz::Require(bitmap->GetRect().Contains(rect)); };
    std::size_t at = 0;
    while (at < size)
    {
        klhelper::BCommand command;
        const std::int32_t used = command.Parse(data + at, static_cast<std::int32_t>(size - at));
        if (used <= 0)
        {
            break;
        }
        at += static_cast<std::size_t>(used);
        if (command.GetCommandType() == 36)
        {
            decoder.ConfigureCaching(command, bitmap, redraw);
            decoder.GetCacheManager().SetBudget(1 << 20);
        }
        else
        {
            decoder.Decode(command, bitmap, redraw, false);
        }
        klfuzz::Require(decoder.GetCacheManager().GetBudget()->GetUsed() <= (1u << 20));
    }
    return 0;
}
