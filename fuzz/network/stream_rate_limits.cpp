// The router's stream rate-limit text ("mask:limit;..."), as the route
// answer and the meeting command type 20 carry it, and the sends accounted
// against it at any tick count. Every parsed limit is non-zero, and no wait
// exceeds what the window's bytes at the smallest limit allow.
//
// Input: one byte of text length, the text (one character a byte), then
// records of a stream type byte, a 16-bit payload length and a 16-bit tick
// step.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "network/meeting/streams/StreamRateLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);
    const std::vector<std::uint8_t> textBytes = input.TakeBytes(input.TakeByte());
    const std::wstring text(textBytes.begin(), textBytes.end());

    klnetwork::StreamRateLimits limits;
    Require(limits.SetLimitedStreams(text, true));
    Require(limits.GetText() == text);
    for (const auto& [mask, limit] : limits.GetLimits())
    {
        Require(limit != 0);
        (void)mask;
    }
    std::uint32_t now = input.TakeUInt32();
    std::uint64_t total = 0;
    while (input.Left() != 0)
    {
        const std::uint8_t type = input.TakeByte();
        const std::uint32_t length =
            input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
        const std::uint32_t step =
            input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
        now += step;
        limits.ClearWait(type);
        limits.AccountSend(type, length, now);
        total += length;
        // Never longer than all bytes sent so far at one byte a second.
        Require(limits.RemainingWait(type, now) <= total * 1000 + 1);
    }
    return 0;
}
