// The extended-data list of a partner's chunk, cached by the receive
// buffer, and a request for each of its first items: a cached answer is
// served once, complete and unacknowledged.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "datatransfer/transceiver/transmission/AckDataBuffer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    // The input is a list of items, each a one-byte length and its bytes.
    std::vector<klhelper::ByteArrayTuple> items;
    std::size_t at = 0;
    while (at < size && items.size() < 64)
    {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        items.push_back(
            klhelper::ByteArrayTuple::Copy(data + at + 1, static_cast<std::uint32_t>(length)));
        at += 1 + length;
    }
    std::uint32_t messages = 0;
    kldatatransceiver::AckDataBuffer buffer(
        1, 2, [&messages](const kldatatransceiver::ChunkRequest&) { ++messages; }, nullptr, 0);
    buffer.SetWaitLimit(std::chrono::milliseconds(0));
    buffer.CacheExtendedData(items);
    for (std::uint32_t row = 0; row < 3; ++row)
    {
        const std::uint32_t before = messages;
        buffer.StartRequest(row, 0, 1);
        std::uint8_t out[300];
        std::uint32_t status = 0;
        while (buffer.Read(sizeof(out), out, status) == sizeof(out))
        {
        }
        // A request is asked at most once, and cached data is never
        // acknowledged.
        klfuzz::Require(messages - before <= 1);
    }
    return 0;
}
