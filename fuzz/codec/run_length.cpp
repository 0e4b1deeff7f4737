// The run-length and palette formats of screen data: a selector byte (format,
// unit, table), an area (rectangle, first row, step) and the data, decoded
// into a small plane. Nothing may be written outside the plane.
#include <cstdint>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/formats/RunLengthFormats.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t selector = input.TakeByte();
    // The signed casts give coordinates from -128 to 127, so the rectangle can start before the
    // plane or reach far beyond its 29 by 13 units.
    const CRect rect(
        static_cast<std::int8_t>(input.TakeByte()), static_cast<std::int8_t>(input.TakeByte()),
        static_cast<std::int8_t>(input.TakeByte()), static_cast<std::int8_t>(input.TakeByte()));
    // The mask allows 0 to 15, so the first row can lie past the last one, 12, and the step can be
    // 0.
    const std::uint32_t first = input.TakeByte() & 15;
    const std::uint32_t step = input.TakeByte() & 15;
    const std::uint32_t marker = input.TakeUInt32();
    const std::vector<std::uint8_t> table = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> bytes = input.TakeRest();

    static const std::uint32_t kUnits[3] = {1, 2, 4};
    // The shifted selector is not masked, so its higher bits count too: 0x40 gives 16 % 3 = 1, a
    // unit of 2, and 4 % 3 = 1, an entry of 2, besides the 16-bit bitmap.
    const std::uint32_t unit = kUnits[(selector >> 2) % 3];
    const std::uint32_t entry = kUnits[(selector >> 4) % 3];
    klshared::CBitmapBuffer bitmap(29, 13, (selector & 0x40) != 0 ? 16 : 32, 0,
                                   klshared::Dimensions{},
                                   klshared::CBitmapBuffer::ColorFormat::Default);
    // 13 rows of 116 bytes, wide enough for 4-byte units, plus one zeroed guard byte at index
    // 1508.
    std::vector<std::uint8_t> plane(29 * 4 * 13 + 1);
    klshared::UnitPlane target{plane.data(), 29 * 4, entry, 29, 13};
    // The entry count rounds down: 10 table bytes with 4-byte entries give 2 entries.
    const klshared::ColourTable colours{table.data(), entry,
                                        static_cast<std::uint32_t>(table.size() / entry)};
    const klshared::DecodeArea area{rect, first, step};
    switch (selector & 3)
    {
        case 0:
            klshared::DecodeRunLength32(bitmap, rect, bytes.data(), bytes.size(),
                                        (selector & 0x80) != 0);
            break;
        case 1:
            // Without a colour table the target takes the unit size of the data instead of the
            // entry size.
            target.unitBytes = unit;
            klshared::DecodeMarkerFormat(target, area, bytes.data(), bytes.size(), unit, marker,
                                         nullptr);
            break;
        case 2:
            // Data units are one byte here, so the marker is cut to its low byte.
            klshared::DecodeMarkerFormat(target, area, bytes.data(), bytes.size(), 1, marker & 0xFF,
                                         &colours);
            break;
        default:
            klshared::DecodeColour128(target, area, bytes.data(), bytes.size(), &colours);
            break;
    }
    // The guard byte must still be zero after decoding.
    klfuzz::Require(plane.back() == 0);
    return 0;
}
