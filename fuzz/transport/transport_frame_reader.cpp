// The transport frame reader on bytes from a partner: the first byte gives
// how many of the next bytes are chunk sizes; the rest of the input is
// appended in chunks of those sizes (cycling), parsing after every chunk
// until the reader needs more bytes or rejects the stream. With bit 3 of the
// first byte set the chunks are lent (each from a block of its own, freed
// once the reader kept the rest) instead of appended.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/wire/CCommand.h"
#include "fuzz/FuzzSupport.h"
#include "transport/base/AsioLibError.h"
#include "transport/connections/CCommandStreamParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    if (size == 0)
    {
        return 0;
    }
    const std::size_t sizeCount = data[0] % 8;
    const bool lend = (data[0] & 8) != 0;
    std::vector<std::size_t> chunkSizes;
    std::size_t position = 1;
    for (std::size_t i = 0; i < sizeCount && position < size; ++i, ++position)
    {
        chunkSizes.push_back(static_cast<std::size_t>(data[position]) + 1);
    }
    if (chunkSizes.empty())
    {
        chunkSizes.push_back(size);
    }
    klasiolib::CCommandStreamParser parser;
    const auto notEnough = klasiolib::error::make_error_code(klasiolib::error::not_enough_data);
    std::size_t next = 0;
    while (position < size)
    {
        const std::size_t chunk = std::min(chunkSizes[next++ % chunkSizes.size()], size - position);
        std::vector<std::uint8_t> block(data + position, data + position + chunk);
        if (lend)
        {
            parser.Lend(block.data(), block.size());
        }
        else
        {
            parser.Append(block.data(), block.size());
        }
        position += chunk;
        for (;;)
        {
            klhelper::CCommand command;
            klasiolib::CCommandHeader header;
            const auto result = parser.Parse(command, header);
            if (result == notEnough)
            {
                break;
            }
            if (result)
            {
                // A rejected stream is dropped by its owner.
                parser.Keep();
                parser.DumpState(256);
                return 0;
            }
        }
        parser.Keep();
    }
    parser.DumpState(256);
    return 0;
}
