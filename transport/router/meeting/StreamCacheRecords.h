#pragma once

#include <cstdint>
#include <vector>

#include "core/wire/CCommand.h"

namespace klhelper
{
class CStreamData;
}

namespace klasiolib
{

// The records of a stream cache file, one per cached packet, little-endian:
// magic 0x2417 (u16, the bytes 0x17 0x24), the packet's command type (one
// byte), the payload length (u16), then the payload as the packet holds it.
// A record's size is the packet's wire size (payload length + 5), which the
// data-stream router counts as cached and the subscriber as replayed.
struct StreamCacheRecords
{
    static constexpr std::uint16_t kMagic = 0x2417;
    static constexpr std::uint32_t kHeaderSize = 5;

    // The complete records at the front of a buffer.
    struct Block
    {
        std::vector<klhelper::CCommand> packets;
        // The sum of their record sizes.
        std::uint32_t bytes = 0;
        // A record with another magic was found; `packets` holds those
        // before it, which a reader must not trust either.
        bool corrupt = false;
    };

    // Takes every complete record from the front of `buffer` and stops at a
    // record that is cut off (its bytes stay in the buffer) or at a wrong
    // magic (the record stays in the buffer, `corrupt` is set). Never reads
    // past the buffer; malformed input never throws.
    static Block Take(klhelper::CStreamData& buffer);
};

}  // namespace klasiolib
