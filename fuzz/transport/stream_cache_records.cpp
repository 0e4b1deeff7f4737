// The records of a meeting stream's cache file, as a late subscriber replays
// them: whatever the file holds, the reader never reads past its buffer, and
// the file read in blocks (the first byte picks their size) gives the same
// packets, the same verdict and the same bytes left over as read whole.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "fuzz/FuzzSupport.h"
#include "transport/router/meeting/StreamCacheRecords.h"

namespace
{

struct Replay
{
    std::vector<klhelper::CCommand> packets;
    std::uint32_t bytes = 0;
    bool corrupt = false;
    std::uint32_t left = 0;
};

Replay ReadInBlocks(const std::uint8_t* data, std::size_t size, std::size_t blockSize)
{
    Replay replay;
    klhelper::CStreamData buffer(klhelper::CStreamData::ModePlain, 0);
    for (std::size_t offset = 0; offset < size && !replay.corrupt; offset += blockSize)
    {
        const std::size_t length = size - offset < blockSize ? size - offset : blockSize;
        buffer.AddData(data + offset, static_cast<std::uint32_t>(length), false);
        klasiolib::StreamCacheRecords::Block block = klasiolib::StreamCacheRecords::Take(buffer);
        std::uint32_t sum = 0;
        for (auto& packet : block.packets)
        {
            sum += packet.GetWireSize();
            replay.packets.push_back(std::move(packet));
        }
        if (sum != block.bytes)
        {
            __builtin_trap();
        }
        replay.bytes += block.bytes;
        replay.corrupt = block.corrupt;
    }
    replay.left = buffer.GetSize();
    return replay;
}

bool SamePackets(const Replay& a, const Replay& b)
{
    if (a.packets.size() != b.packets.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.packets.size(); ++i)
    {
        const klhelper::CCommand& x = a.packets[i];
        const klhelper::CCommand& y = b.packets[i];
        if (x.GetCommandType() != y.GetCommandType() || x.GetLength() != y.GetLength() ||
            (x.GetLength() > 0 && std::memcmp(x.GetData(), y.GetData(), x.GetLength()) != 0))
        {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::size_t blockSize = static_cast<std::size_t>(data[0] % 64) + 1;
    const Replay whole = ReadInBlocks(data + 1, size - 1, size);
    const Replay blocks = ReadInBlocks(data + 1, size - 1, blockSize);
    // Read whole, everything but the rest after a wrong magic or a cut
    // record was taken.
    if (whole.bytes + whole.left != size - 1)
    {
        __builtin_trap();
    }
    // In blocks the reading stops at the block with the wrong magic, so only
    // the packets and the verdict must agree.
    if (whole.corrupt != blocks.corrupt || whole.bytes != blocks.bytes ||
        !SamePackets(whole, blocks) || (!whole.corrupt && whole.left != blocks.left))
    {
        __builtin_trap();
    }
    return 0;
}
