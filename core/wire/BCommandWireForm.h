#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/bytes/ValueSerialization.h"

namespace klhelper
{

// A command's wire form (BCommand.h) written and read field by field, with
// no command record: for the few fixed commands on a hot path whose record
// would be built only to be serialised, or parsed only to read a handful of
// values. BCommand's own writer and reader take the same steps, so that both
// agree on what is well formed. Pure functions, any thread.
namespace wireform
{

constexpr std::size_t kCommandHeaderBytes = 2;    // type, parameter count
constexpr std::size_t kParameterHeaderBytes = 5;  // number, length (u32 little-endian)

inline std::uint8_t* WriteCommandHeader(std::uint8_t* out, std::uint8_t type, std::uint8_t count)
{
    out[0] = type;
    out[1] = count;
    return out + kCommandHeaderBytes;
}

// One parameter at `out`, its bytes copied, or left unwritten for the caller
// when `bytes` is null: where the next parameter goes.
inline std::uint8_t* WriteParameter(std::uint8_t* out, std::uint8_t number, std::uint32_t length,
                                    const std::uint8_t* bytes)
{
    out[0] = number;
    WriteLE32(out + 1, length);
    out += kParameterHeaderBytes;
    if (length != 0 && bytes != nullptr)
    {
        std::memcpy(out, bytes, length);
    }
    return out + length;
}

inline std::uint8_t* WriteUInt32Parameter(std::uint8_t* out, std::uint8_t number,
                                          std::uint32_t value)
{
    out[0] = number;
    WriteLE32(out + 1, 4);
    WriteLE32(out + kParameterHeaderBytes, value);
    return out + kParameterHeaderBytes + 4;
}

inline std::uint8_t* WriteUInt8Parameter(std::uint8_t* out, std::uint8_t number, std::uint8_t value)
{
    out[0] = number;
    WriteLE32(out + 1, 1);
    out[kParameterHeaderBytes] = value;
    return out + kParameterHeaderBytes + 1;
}

// Parameter lengths from this value on are refused.
constexpr std::uint32_t kMaxParameterLength = 0x7FFFFFFBu;

// How far the well-formed parameters of a wire form reach.
struct WireExtent
{
    std::size_t end = kCommandHeaderBytes;  // behind the last whole parameter
    unsigned complete = 0;                  // how many are whole
};

// Hands each of the first `count` parameters of the `length` bytes at
// `bytes` (which hold at least the command header) to
// `visit(number, parameterBytes, parameterLength)` in wire order, and stops
// at the first one that is not whole or whose length is refused: the one
// definition of a well-formed parameter, for BCommand's reader and the
// readers in place alike. Inline: every parsed command takes this step.
template <typename Visit>
inline WireExtent WalkParameters(const std::uint8_t* bytes, std::size_t length, std::uint8_t count,
                                 Visit&& visit)
{
    WireExtent extent;
    for (; extent.complete < count; ++extent.complete)
    {
        const std::size_t at = extent.end;
        if (length - at < kParameterHeaderBytes)
        {
            break;
        }
        const std::uint32_t parameterLength = ReadLE32(bytes + at + 1);
        if (parameterLength != 0 && (parameterLength > length - at - kParameterHeaderBytes ||
                                     parameterLength >= kMaxParameterLength))
        {
            break;
        }
        visit(bytes[at], bytes + at + kParameterHeaderBytes, parameterLength);
        extent.end = at + kParameterHeaderBytes + parameterLength;
    }
    return extent;
}

// Where the well-formed parameters of a wire form end, read from their
// headers alone.
struct WireHeaders
{
    WireExtent extent;
    bool anyLong = false;  // whether one is longer than `inlineBytes`
};

// The first `count` parameters' headers of the `length` bytes at `bytes`
// (which hold at least the command header).
inline WireHeaders ScanWireHeaders(const std::uint8_t* bytes, std::size_t length,
                                   std::uint8_t count, std::uint32_t inlineBytes)
{
    WireHeaders headers;
    headers.extent = WalkParameters(
        bytes, length, count,
        [&headers, inlineBytes](std::uint8_t, const std::uint8_t*, std::uint32_t parameterLength)
        { headers.anyLong = headers.anyLong || parameterLength > inlineBytes; });
    return headers;
}

// Hands each parameter of the wire form at `bytes` to
// `visit(number, parameterBytes, parameterLength)` in wire order, as
// WalkParameters: the bytes the command takes, or 0 where
// BCommand::Deserialize refuses the input (incomplete or malformed), and
// then the caller drops what the leading whole parameters told it. A number
// that comes twice is visited twice; a parsed command keeps the later one.
template <typename Visit>
std::size_t VisitParameters(const std::uint8_t* bytes, std::size_t length, Visit&& visit)
{
    if (bytes == nullptr || length < kCommandHeaderBytes)
    {
        return 0;
    }
    const std::uint8_t count = bytes[1];
    const WireExtent extent = WalkParameters(bytes, length, count, visit);
    return extent.complete == count ? extent.end : 0;
}

// Logs, as BCommand::Deserialize does, the `count` bytes left behind a
// command's wire form when they are not a few zero bytes of padding.
void ReportTrailingBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace wireform

}  // namespace klhelper
