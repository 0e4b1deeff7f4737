// The values of the SRP password proof that a partner or server sends: the
// server's public value B (and the salt) reaching the client, the client's
// public value A reaching the server. A value that is 0 modulo N must be
// refused, any other accepted; and a client and a server that hold the same
// password derive the same secret, whatever salt and client exponent the
// input chooses.
//
// Input: the salt length (one byte) and the salt, the client exponent's
// length (one byte) and its bytes, then the public value (B for the client,
// A for the server).
#include <cryptopp/integer.h>
#include <cryptopp/nbtheory.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/account/SRP.h"
#include "crypto/account/SrpGroup.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klencrypt::SRP;
using klfuzz::Require;
using klhelper::ByteArrayTuple;

constexpr const wchar_t* kPassword = L"partner password";
constexpr const wchar_t* kIdentity = L"123456789";

CryptoPP::Integer FromBigEndian(const std::vector<std::uint8_t>& bytes)
{
    return CryptoPP::Integer(bytes.data(), bytes.size());
}

ByteArrayTuple ToBigEndian(const CryptoPP::Integer& number)
{
    ByteArrayTuple bytes =
        ByteArrayTuple::Allocate(static_cast<std::uint32_t>(number.MinEncodedSize()));
    number.Encode(bytes.Data(), bytes.Length());
    return bytes;
}

bool IsZeroModN(const std::vector<std::uint8_t>& value)
{
    return (FromBigEndian(value) % klencrypt::srpgroup::Modulus()).IsZero();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const ByteArrayTuple salt = klfuzz::ToTuple(input.TakeBytes(input.TakeByte()));
    const std::vector<std::uint8_t> exponent = input.TakeBytes(input.TakeByte());
    const std::vector<std::uint8_t> publicValue = input.TakeRest();

    const ByteArrayTuple verifier = SRP::CreatePasswordVerifier(salt, kIdentity, kPassword);
    const SRP client(kPassword, klfuzz::ToTuple(exponent));

    // The client's side with the received B.
    ByteArrayTuple clientSecret;
    const bool clientAccepted =
        client.FinishLogin(klfuzz::ToTuple(publicValue), salt, kIdentity, clientSecret);
    Require(clientAccepted == !IsZeroModN(publicValue));
    Require(!clientAccepted || clientSecret.Length() == SRP::SecretLength);

    // The server's side with the received A.
    ByteArrayTuple serverPublic;
    ByteArrayTuple serverSecret;
    const bool serverAccepted = SRP::CreateChallengeAndSecret(klfuzz::ToTuple(publicValue),
                                                              verifier, serverPublic, serverSecret);
    Require(serverAccepted == !IsZeroModN(publicValue));

    // An honest exchange with the input's client exponent: A = g^a mod N.
    const CryptoPP::Integer a = FromBigEndian(exponent);
    const ByteArrayTuple clientPublic = ToBigEndian(CryptoPP::ModularExponentiation(
        klencrypt::srpgroup::Generator(), a, klencrypt::srpgroup::Modulus()));
    const std::vector<std::uint8_t> clientPublicBytes(clientPublic.Data(),
                                                      clientPublic.Data() + clientPublic.Length());
    if (clientPublic.Empty() || IsZeroModN(clientPublicBytes))
    {
        return 0;
    }
    ByteArrayTuple challenge;
    ByteArrayTuple expected;
    Require(SRP::CreateChallengeAndSecret(clientPublic, verifier, challenge, expected));
    ByteArrayTuple derived;
    if (client.FinishLogin(challenge, salt, kIdentity, derived))
    {
        Require(SRP::SecretsMatch(expected, derived));
    }
    return 0;
}
