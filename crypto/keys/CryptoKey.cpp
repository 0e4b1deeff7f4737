#include "crypto/keys/CryptoKey.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

namespace
{
constexpr std::uint16_t FlagWrappingKey = 1;
constexpr std::uint16_t FlagSecretPart = 2;

void RequireHeader(const klhelper::ByteArrayTuple& storedKey)
{
    if (storedKey.Length() < CryptoKey::HeaderSize)
    {
        throw CryptoException("StoredDataKey::GetKeyType: invalid key (no header)",
                              CryptoReasonBadKey);
    }
}
}  // namespace

CryptoKey::CryptoKey(int keyType, bool wrappingKey)
    : m_keyType(keyType), m_secretPart(true), m_wrappingKey(wrappingKey)
{
}

CryptoKey::~CryptoKey() = default;

int CryptoKey::GetKeyType(const klhelper::ByteArrayTuple& storedKey)
{
    RequireHeader(storedKey);
    return klhelper::ReadLE16(storedKey.Data() + 6);
}

bool CryptoKey::HasSecretPartFlag(const klhelper::ByteArrayTuple& storedKey)
{
    RequireHeader(storedKey);
    return (klhelper::ReadLE16(storedKey.Data() + 4) & FlagSecretPart) != 0;
}

std::uint32_t CryptoKey::CheckKeyHeader(const klhelper::ByteArrayTuple& storedKey)
{
    RequireHeader(storedKey);
    const std::uint32_t total = storedKey.Length();
    const std::uint8_t* header = storedKey.Data();
    const std::uint32_t headerSize = klhelper::ReadLE16(header);
    const std::uint32_t bodyLength = klhelper::ReadLE16(header + 2);
    const std::uint16_t flags = klhelper::ReadLE16(header + 4);
    const int keyType = klhelper::ReadLE16(header + 6);
    if (headerSize + bodyLength != total)
    {
        throw CryptoException("StoredDataKey::GetKeyType: invalid key (header missmatch)",
                              CryptoReasonBadKey);
    }
    if (keyType != m_keyType)
    {
        throw CryptoException("StoredDataKey::GetKeyType: invalid keytype", CryptoReasonBadKey);
    }
    m_secretPart = (flags & FlagSecretPart) != 0;
    m_wrappingKey = (flags & FlagWrappingKey) != 0;
    return headerSize;
}

void CryptoKey::WriteKeyHeader(std::uint8_t* destination, std::uint32_t bodyLength,
                               bool publicOnly) const
{
    std::uint16_t flags = (!publicOnly && m_secretPart) ? FlagSecretPart : 0;
    if (m_wrappingKey)
    {
        flags |= FlagWrappingKey;
    }
    klhelper::WriteLE16(destination, HeaderSize);
    klhelper::WriteLE16(destination + 2,
                        bodyLength <= 0xFFFF ? static_cast<std::uint16_t>(bodyLength) : 0);
    klhelper::WriteLE16(destination + 4, flags);
    klhelper::WriteLE16(destination + 6, static_cast<std::uint16_t>(m_keyType));
}

klhelper::ByteArrayTuple CryptoKey::ExportWithHeader(const std::uint8_t* body,
                                                     std::uint32_t bodyLength) const
{
    klhelper::ByteArrayTuple result = klhelper::ByteArrayTuple::Allocate(HeaderSize + bodyLength);
    WriteKeyHeader(result.Data(), bodyLength, false);
    if (bodyLength != 0)
    {
        std::memcpy(result.Data() + HeaderSize, body, bodyLength);
    }
    return result;
}

}  // namespace klencrypt
