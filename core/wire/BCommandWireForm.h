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

// Where the well-formed parameters of a wire form end, read from their
// headers alone.
struct WireHeaders
{
    std::size_t end = kCommandHeaderBytes;  // behind the last whole parameter
    unsigned complete = 0;                  // how many are whole
    bool anyLong = false;                   // whether one is longer than `inlineBytes`
};

// Parameter lengths from this value on are refused.
constexpr std::uint32_t kMaxParameterLength = 0x7FFFFFFBu;

// The first `count` parameters' headers of the `length` bytes at `bytes`
// (which hold at least the command header). Inline: every parsed command
// takes this step.
inline WireHeaders ScanWireHeaders(const std::uint8_t* bytes, std::size_t length,
                                   std::uint8_t count, std::uint32_t inlineBytes)
{
    WireHeaders headers;
    for (; headers.complete < count; ++headers.complete)
    {
        if (length - headers.end < kParameterHeaderBytes)
        {
            break;
        }
        const std::uint32_t parameterLength = ReadLE32(bytes + headers.end + 1);
        if (parameterLength != 0 &&
            (parameterLength > length - headers.end - kParameterHeaderBytes ||
             parameterLength >= kMaxParameterLength))
        {
            break;
        }
        headers.anyLong = headers.anyLong || parameterLength > inlineBytes;
        headers.end += kParameterHeaderBytes + parameterLength;
    }
    return headers;
}

// Hands each parameter of the wire form at `bytes` to
// `visit(number, parameterBytes, parameterLength)` in wire order, in one pass
// that checks each header as ScanWireHeaders does: the bytes the command
// takes, or 0 where BCommand::Deserialize refuses the input (incomplete or
// malformed), and then the caller drops what the leading whole parameters
// told it. A number that comes twice is visited twice; a parsed command
// keeps the later one.
template <typename Visit>
std::size_t VisitParameters(const std::uint8_t* bytes, std::size_t length, Visit&& visit)
{
    if (bytes == nullptr || length < kCommandHeaderBytes)
    {
        return 0;
    }
    const std::uint8_t count = bytes[1];
    std::size_t at = kCommandHeaderBytes;
    for (unsigned i = 0; i < count; ++i)
    {
        if (length - at < kParameterHeaderBytes)
        {
            return 0;
        }
        const std::uint32_t parameterLength = ReadLE32(bytes + at + 1);
        if (parameterLength != 0 && (parameterLength > length - at - kParameterHeaderBytes ||
                                     parameterLength >= kMaxParameterLength))
        {
            return 0;
        }
        visit(bytes[at], bytes + at + kParameterHeaderBytes, parameterLength);
        at += kParameterHeaderBytes + parameterLength;
    }
    return at;
}

// Logs, as BCommand::Deserialize does, the `count` bytes left behind a
// command's wire form when they are not a few zero bytes of padding.
void ReportTrailingBytes(const std::uint8_t* bytes, std::size_t count);

}  // namespace wireform

}  // namespace klhelper
