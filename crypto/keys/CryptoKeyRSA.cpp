#include "crypto/keys/CryptoKeyRSA.h"

#include <cryptopp/modarith.h>
#include <cryptopp/rsa.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t InnerHeaderSize = 8;
constexpr std::uint32_t MaxPackedLength = 0xFFFF;
constexpr unsigned int ValidationLevel = 3;
// Bases tried before giving up on recovering p and q from n, e and d. For a
// genuine key (n = p * q) at least half of the bases coprime to n give a
// factor, and the library stops at the first of them.
constexpr unsigned int FactorRecoveryBases = 64;

CryptoPP::Integer DecodeUnsigned(const std::uint8_t* bytes, std::uint32_t length)
{
    CryptoPP::Integer value;
    if (length != 0)
    {
        value.Decode(bytes, length, CryptoPP::Integer::UNSIGNED);
    }
    return value;
}

std::uint32_t MinimalLength(const CryptoPP::Integer& value)
{
    return static_cast<std::uint32_t>(value.MinEncodedSize(CryptoPP::Integer::UNSIGNED));
}

// The library's InvertibleRSAFunction::Initialize(n, e, d) recovers p and q
// by trying the bases 2, 3, ... without end. For base i it takes
// a = i^r mod n (r the odd part of e*d - 1) and squares a until it meets
// n - 1 (next base), a square of 1 (a factor: done) or s squarings (s the
// count of factors 2 of e*d - 1: it throws). For values that are no RSA key
// (a prime or prime-power modulus with matching exponents, n = 1) every base
// ends in 1 or n - 1 and it never returns; for e*d = 1 it never gets to a
// base. This follows the same chains with the same arithmetic for a bounded
// number of bases and answers whether the library stops (returns or throws)
// within them.
bool FactorRecoveryEnds(const CryptoPP::Integer& n, const CryptoPP::Integer& e,
                        const CryptoPP::Integer& d)
{
    if (n.IsEven() || e.IsEven() || d.IsEven())
    {
        return true;  // refused by the library before it searches
    }
    CryptoPP::Integer r = e * d - CryptoPP::Integer::One();
    if (r.IsZero())
    {
        return false;  // the library's halving of r would never end
    }
    unsigned int s = 0;
    while (r.IsEven())
    {
        r >>= 1;
        ++s;
    }
    const CryptoPP::ModularArithmetic modn(n);
    const CryptoPP::Integer nMinusOne = n - CryptoPP::Integer::One();
    for (unsigned int base = 2; base < FactorRecoveryBases + 2; ++base)
    {
        CryptoPP::Integer a = modn.Exponentiate(CryptoPP::Integer(base), r);
        if (a == CryptoPP::Integer::One())
        {
            continue;
        }
        unsigned int squarings = 0;
        while (a != nMinusOne)
        {
            const CryptoPP::Integer b = modn.Square(a);
            if (b == CryptoPP::Integer::One() || ++squarings == s)
            {
                return true;
            }
            a = b;
        }
    }
    return false;
}
}  // namespace

CryptoKeyRSA::CryptoKeyRSA(bool wrappingKey) : CryptoKey(KeyTypeRSA, wrappingKey)
{
    Generate();
}

CryptoKeyRSA::CryptoKeyRSA(int keyType, bool wrappingKey)
    : CryptoKey(keyType, wrappingKey),
      m_privateKey(std::make_shared<CryptoPP::InvertibleRSAFunction>()),
      m_publicKey(std::make_shared<CryptoPP::RSAFunction>())
{
}

CryptoKeyRSA::CryptoKeyRSA(const klhelper::ByteArrayTuple& storedKey, ImportedParts parts)
    : CryptoKey(KeyTypeRSA, false)
{
    if (storedKey.Empty())
    {
        throw CryptoException("StoredDataKeyRSA: empty key import", CryptoReasonBadKey);
    }
    const std::uint32_t bodyOffset = CheckKeyHeader(storedKey);
    if (parts == ImportedParts::PublicOnly && HasSecretPart())
    {
        // Refused unread: recovering the factors of a forged private part is
        // the costly part of an import.
        throw CryptoException("StoredDataKeyRSA: secret part in a public key import",
                              CryptoReasonBadKey);
    }
    m_publicKey = std::make_shared<CryptoPP::RSAFunction>();
    if (HasSecretPart())
    {
        m_privateKey = std::make_shared<CryptoPP::InvertibleRSAFunction>();
    }
    UnpackKey(storedKey.Data() + bodyOffset, storedKey.Length() - bodyOffset);

    klhelper::KLAutoSeededRandomPool random(false, 32);
    if (HasSecretPart())
    {
        if (!m_privateKey->Validate(random, ValidationLevel))
        {
            throw CryptoException("StoredDataKeyRSA: invalid private key", CryptoReasonBadKey);
        }
    }
    else if (!m_publicKey->Validate(random, ValidationLevel))
    {
        throw CryptoException("StoredDataKeyRSA: invalid public key", CryptoReasonBadKey);
    }
}

CryptoKeyRSA::~CryptoKeyRSA() = default;

void CryptoKeyRSA::Generate()
{
    m_privateKey = std::make_shared<CryptoPP::InvertibleRSAFunction>();
    klhelper::KLAutoSeededRandomPool random(false, 32);
    do
    {
        m_privateKey->Initialize(random, GeneratedModulusBits);
    } while (!m_privateKey->Validate(random, ValidationLevel));
    m_publicKey = std::make_shared<CryptoPP::RSAFunction>();
    m_publicKey->Initialize(m_privateKey->GetModulus(), m_privateKey->GetPublicExponent());
}

std::shared_ptr<const CryptoPP::InvertibleRSAFunction> CryptoKeyRSA::GetPrivateKey() const
{
    return HasSecretPart() ? m_privateKey : nullptr;
}

klhelper::ByteArrayTuple CryptoKeyRSA::ExportFullKey() const
{
    return PackKey(true);
}

klhelper::ByteArrayTuple CryptoKeyRSA::ExportEncryptionKey() const
{
    return PackKey(false);
}

klhelper::ByteArrayTuple CryptoKeyRSA::PackKey(bool includePrivate) const
{
    const bool withPrivate = includePrivate && HasSecretPart() && m_privateKey;
    const CryptoPP::Integer& n = m_publicKey->GetModulus();
    const CryptoPP::Integer& e = m_publicKey->GetPublicExponent();
    const std::uint32_t nLength = MinimalLength(n);
    const std::uint32_t eLength = MinimalLength(e);
    const std::uint32_t dLength =
        withPrivate ? MinimalLength(m_privateKey->GetPrivateExponent()) : 0;
    if (nLength > MaxPackedLength || eLength > MaxPackedLength || dLength > MaxPackedLength)
    {
        throw CryptoException("Key too large to pack (>65kb)", CryptoReasonBadKey);
    }

    const std::uint32_t total = HeaderSize + InnerHeaderSize + nLength + eLength + dLength;
    klhelper::ByteArrayTuple packed = klhelper::ByteArrayTuple::Allocate(total);
    std::uint8_t* inner = packed.Data() + HeaderSize;
    klhelper::WriteLE16(inner, InnerHeaderSize);
    klhelper::WriteLE16(inner + 2, static_cast<std::uint16_t>(nLength));
    klhelper::WriteLE16(inner + 4, static_cast<std::uint16_t>(eLength));
    klhelper::WriteLE16(inner + 6, static_cast<std::uint16_t>(dLength));
    std::uint8_t* cursor = inner + InnerHeaderSize;
    n.Encode(cursor, nLength, CryptoPP::Integer::UNSIGNED);
    cursor += nLength;
    e.Encode(cursor, eLength, CryptoPP::Integer::UNSIGNED);
    cursor += eLength;
    if (withPrivate)
    {
        m_privateKey->GetPrivateExponent().Encode(cursor, dLength, CryptoPP::Integer::UNSIGNED);
    }
    WriteKeyHeader(packed.Data(), total - HeaderSize, !withPrivate);
    return packed;
}

void CryptoKeyRSA::UnpackKey(const std::uint8_t* body, std::uint32_t length)
{
    if (length < InnerHeaderSize)
    {
        throw CryptoException("UnpackKey: not enought data", CryptoReasonBadKey);
    }
    const std::uint32_t headerSize = klhelper::ReadLE16(body);
    const std::uint32_t nLength = klhelper::ReadLE16(body + 2);
    const std::uint32_t eLength = klhelper::ReadLE16(body + 4);
    const std::uint32_t dLength = klhelper::ReadLE16(body + 6);
    if (headerSize + nLength + eLength + dLength != length)
    {
        throw CryptoException("UnpackKey: wrong length", CryptoReasonBadKey);
    }
    if (HasSecretPart() != (dLength != 0))
    {
        throw CryptoException("UnpackKey: invalid header", CryptoReasonBadKey);
    }
    const std::uint8_t* cursor = body + headerSize;
    const CryptoPP::Integer n = DecodeUnsigned(cursor, nLength);
    cursor += nLength;
    const CryptoPP::Integer e = DecodeUnsigned(cursor, eLength);
    cursor += eLength;
    const CryptoPP::Integer d = DecodeUnsigned(cursor, dLength);

    if (dLength != 0)
    {
        if (!FactorRecoveryEnds(n, e, d))
        {
            throw CryptoException(
                "Could not load PrivateKey, error: \"no factor of the modulus can be recovered "
                "from the private exponent\"",
                CryptoReasonBadKey);
        }
        try
        {
            m_privateKey->Initialize(n, e, d);
        }
        catch (const CryptoPP::Exception& error)
        {
            throw CryptoException(
                std::string("Could not load PrivateKey, error: \"") + error.what() + "\"",
                CryptoReasonBadKey);
        }
    }
    try
    {
        m_publicKey->Initialize(n, e);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            std::string("Could not load PublicKey, error: \"") + error.what() + "\"",
            CryptoReasonBadKey);
    }
}

}  // namespace klencrypt
