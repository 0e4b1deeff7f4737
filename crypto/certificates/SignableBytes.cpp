/*
 * Builds the byte string that is signed or verified for a record, from the fields its own list
 * parameter names. One pass over the list checks it and adds up the size, and a second pass writes
 * into a buffer of exactly that size, so both must count alike.
 */
#include "crypto/certificates/SignableBytes.h"

#include <bitset>
#include <cstring>
#include <limits>

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

namespace
{
constexpr std::uint64_t FieldHeaderSize = 5;  // number byte and u32 length
}

klhelper::ByteArrayTuple GetSignableBytes(const klhelper::BCommand& record,
                                          std::uint8_t listParameter)
{
    const klhelper::ByteArrayTuple list = record.GetParam(listParameter);
    // One bit for each possible byte value, so test and set cannot go out of range.
    std::bitset<256> listed;
    // 64 bits wide so that the sum cannot wrap before it is compared with the 32-bit limit below.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < list.Length(); ++i)
    {
        const std::uint8_t field = list.Data()[i];
        if (listed.test(field))
        {
            throw CryptoException("GetSignableBytes: a field is listed twice",
                                  CryptoReasonBadInput);
        }
        listed.set(field);
        total += FieldHeaderSize + record.GetParam(field).Length();
    }
    if (total > std::numeric_limits<std::uint32_t>::max())
    {
        throw CryptoException("GetSignableBytes: signed fields too long", CryptoReasonBadInput);
    }

    klhelper::ByteArrayTuple signable =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(total));
    std::uint8_t* cursor = signable.Data();
    for (std::uint32_t i = 0; i < list.Length(); ++i)
    {
        const std::uint8_t field = list.Data()[i];
        const klhelper::ByteArrayTuple value = record.GetParam(field);
        *cursor = field;
        // A field 1 holding "AB" is written as 01, 02 00 00 00, 41 42: 7 bytes, of which
        // FieldHeaderSize accounts for 5.
        klhelper::WriteLE32(cursor + 1, value.Length());
        cursor += FieldHeaderSize;
        if (!value.Empty())
        {
            std::memcpy(cursor, value.Data(), value.Length());
            cursor += value.Length();
        }
    }
    return signable;
}

}  // namespace klencrypt
