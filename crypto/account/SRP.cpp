#include "crypto/account/SRP.h"

#include <cryptopp/integer.h>
#include <cryptopp/misc.h>
#include <cryptopp/modarith.h>
#include <cryptopp/sha.h>

#include <array>
#include <string>

#include "core/text/TextConversion.h"
#include "crypto/account/SrpGroup.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{

using CryptoPP::Integer;
using Digest = std::array<std::uint8_t, CryptoPP::SHA512::DIGESTSIZE>;

constexpr std::size_t XDigestBytes = 20;
constexpr std::size_t UDigestBytes = 4;

Digest Sha512(const std::uint8_t* data, std::size_t length)
{
    Digest digest;
    CryptoPP::SHA512().CalculateDigest(digest.data(), data, length);
    return digest;
}

Integer ReadUnsigned(const std::uint8_t* bytes, std::size_t length)
{
    Integer value;
    if (length != 0)
    {
        value.Decode(bytes, length, Integer::UNSIGNED);
    }
    return value;
}

Integer ReadUnsigned(const klhelper::ByteArrayTuple& bytes)
{
    return ReadUnsigned(bytes.Data(), bytes.Length());
}

// Minimal unsigned big-endian bytes; 0 becomes a single zero byte.
klhelper::ByteArrayTuple WriteMinimal(const Integer& value)
{
    const std::size_t length = value.MinEncodedSize(Integer::UNSIGNED);
    klhelper::ByteArrayTuple bytes =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(length));
    value.Encode(bytes.Data(), length, Integer::UNSIGNED);
    return bytes;
}

Integer ComputeX(const klhelper::ByteArrayTuple& salt, const std::wstring& identity,
                 const std::wstring& password)
{
    const std::string inner =
        klhelper::WStringToUtf8CF(identity) + ":" + klhelper::WStringToUtf8CF(password);
    const Digest innerDigest =
        Sha512(reinterpret_cast<const std::uint8_t*>(inner.data()), inner.size());

    std::string buffer;
    if (!salt.Empty())
    {
        buffer.assign(reinterpret_cast<const char*>(salt.Data()), salt.Length());
    }
    buffer.append(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size());
    const Digest outer =
        Sha512(reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size());
    return ReadUnsigned(outer.data(), XDigestBytes);
}

// Hashes B exactly as it stands: as received on the client, as sent on the server.
Integer ComputeU(const klhelper::ByteArrayTuple& serverPublicValue)
{
    const Digest digest = Sha512(serverPublicValue.Data(), serverPublicValue.Length());
    return ReadUnsigned(digest.data(), UDigestBytes);
}

klhelper::ByteArrayTuple ComputeSessionKey(const Integer& sharedValue)
{
    const klhelper::ByteArrayTuple bytes = WriteMinimal(sharedValue);
    const Digest first = Sha512(bytes.Data(), bytes.Length());
    const Digest second = Sha512(first.data(), first.size());
    return klhelper::ByteArrayTuple::Copy(second.data(), SRP::SecretLength);
}

struct PublicValue
{
    Integer value;
    Integer exponent;
};

// (g^e + v) mod N for an exponent drawn uniformly from [2, N] and v below N;
// drawn again in the (practically impossible) case that the sum is 0.
PublicValue ComputeServerPublicValue(const Integer& verifier)
{
    const Integer& modulus = srpgroup::Modulus();
    const CryptoPP::ModularArithmetic arithmetic(modulus);
    klhelper::KLAutoSeededRandomPool random(false, 32);
    PublicValue result;
    do
    {
        result.exponent = Integer(random, Integer::Two(), modulus);
        result.value = arithmetic.Add(
            arithmetic.Exponentiate(srpgroup::Generator(), result.exponent), verifier);
    } while (result.value.IsZero());
    return result;
}

}  // namespace

struct SRP::ClientExponent
{
    Integer a;
};

SRP::SRP(const std::wstring& password, const klhelper::ByteArrayTuple& clientSecret)
    : m_clientExponent(std::make_unique<ClientExponent>()), m_password(password)
{
    m_clientExponent->a = ReadUnsigned(clientSecret);
}

SRP::~SRP() = default;

klhelper::ByteArrayTuple SRP::CreateClientPublicValue()
{
    PublicValue drawn = ComputeServerPublicValue(Integer::Zero());
    m_clientExponent->a = drawn.exponent;
    return WriteMinimal(drawn.value);
}

bool SRP::FinishLogin(const klhelper::ByteArrayTuple& serverPublicValue,
                      const klhelper::ByteArrayTuple& salt, const std::wstring& identity,
                      klhelper::ByteArrayTuple& secret) const
{
    const Integer& modulus = srpgroup::Modulus();
    const Integer reducedB = ReadUnsigned(serverPublicValue) % modulus;
    if (reducedB.IsZero())
    {
        return false;
    }
    const Integer x = ComputeX(salt, identity, m_password);
    const Integer u = ComputeU(serverPublicValue);

    const CryptoPP::ModularArithmetic arithmetic(modulus);
    const Integer base =
        arithmetic.Subtract(reducedB, arithmetic.Exponentiate(srpgroup::Generator(), x));
    const Integer exponent = m_clientExponent->a + u * x;
    secret = ComputeSessionKey(arithmetic.Exponentiate(base, exponent));
    return true;
}

bool SRP::CreateChallengeAndSecret(const klhelper::ByteArrayTuple& clientPublicValue,
                                   const klhelper::ByteArrayTuple& verifier,
                                   klhelper::ByteArrayTuple& serverPublicValue,
                                   klhelper::ByteArrayTuple& secret)
{
    const Integer& modulus = srpgroup::Modulus();
    const Integer reducedA = ReadUnsigned(clientPublicValue) % modulus;
    if (reducedA.IsZero())
    {
        return false;
    }
    const Integer v = ReadUnsigned(verifier) % modulus;
    const PublicValue drawn = ComputeServerPublicValue(v);
    const klhelper::ByteArrayTuple encodedB = WriteMinimal(drawn.value);
    const Integer u = ComputeU(encodedB);

    const CryptoPP::ModularArithmetic arithmetic(modulus);
    const Integer base = arithmetic.Multiply(reducedA, arithmetic.Exponentiate(v, u));
    secret = ComputeSessionKey(arithmetic.Exponentiate(base, drawn.exponent));
    serverPublicValue = encodedB;
    return true;
}

klhelper::ByteArrayTuple SRP::CreatePasswordVerifier(const klhelper::ByteArrayTuple& salt,
                                                     const std::wstring& identity,
                                                     const std::wstring& password)
{
    if (password.empty())
    {
        throw CryptoException("SRP::CreatePasswordVerifier: SRP with empty password",
                              CryptoReasonEmptyPassword);
    }
    const Integer x = ComputeX(salt, identity, password);
    return WriteMinimal(a_exp_b_mod_c(srpgroup::Generator(), x, srpgroup::Modulus()));
}

klhelper::ByteArrayTuple SRP::CreateSalt()
{
    klhelper::ByteArrayTuple salt = klhelper::ByteArrayTuple::Allocate(SaltLength);
    klhelper::KLAutoSeededRandomPool random(false, 32);
    random.GenerateBlock(salt.Data(), salt.Length());
    return salt;
}

bool SRP::SecretsMatch(const klhelper::ByteArrayTuple& ownSecret,
                       const klhelper::ByteArrayTuple& receivedSecret)
{
    if (ownSecret.Length() != receivedSecret.Length())
    {
        return false;
    }
    // No own secret (the exchange was refused) matches nothing.
    if (ownSecret.Empty())
    {
        return false;
    }
    return CryptoPP::VerifyBufsEqual(ownSecret.Data(), receivedSecret.Data(), ownSecret.Length());
}

}  // namespace klencrypt
