#pragma once

#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "crypto/errors/CryptoExceptions.h"

namespace klencrypt
{

// Password proofs of the partner and account logins: SRP-3 (RFC 2945:
// B = v + g^b, u taken from B alone, no multiplier) with SHA-512, the 2048-bit
// group of RFC 5054 and g = 2. x keeps the first 20 bytes of its digest, u the
// first 4. The shared secret is the first 32 bytes of SHA-512(SHA-512(S)); the
// client sends it and the server compares it with its own (SecretsMatch).
//
// Numbers leave as unsigned big-endian bytes of minimal length and are read
// from unsigned big-endian bytes of any length.
//
// Threads: the static operations may run on any thread at once; one object
// serves one login attempt on one thread at a time.
class SRP
{
public:
    static constexpr std::uint32_t SaltLength = 8;
    static constexpr std::uint32_t SecretLength = 32;

    // `clientSecret` is the exponent a as big-endian bytes; empty means a = 0
    // until CreateClientPublicValue draws one.
    SRP(const std::wstring& password, const klhelper::ByteArrayTuple& clientSecret);
    ~SRP();
    SRP(const SRP&) = delete;
    SRP& operator=(const SRP&) = delete;

    // Draws a fresh a (replacing any given one) and answers A = g^a mod N.
    klhelper::ByteArrayTuple CreateClientPublicValue();

    // The client's side: false, with `secret` untouched, when B mod N is 0;
    // else writes the 32-byte secret. u is hashed over B exactly as received.
    bool FinishLogin(const klhelper::ByteArrayTuple& serverPublicValue,
                     const klhelper::ByteArrayTuple& salt, const std::wstring& identity,
                     klhelper::ByteArrayTuple& secret) const;

    // The server's side: false, with nothing written, when A mod N is 0; else
    // writes B (to send) and the 32-byte secret.
    static bool CreateChallengeAndSecret(const klhelper::ByteArrayTuple& clientPublicValue,
                                         const klhelper::ByteArrayTuple& verifier,
                                         klhelper::ByteArrayTuple& serverPublicValue,
                                         klhelper::ByteArrayTuple& secret);

    // v = g^x mod N. Throws CryptoException (reason 12) for an empty password.
    static klhelper::ByteArrayTuple CreatePasswordVerifier(const klhelper::ByteArrayTuple& salt,
                                                           const std::wstring& identity,
                                                           const std::wstring& password);

    // 8 random bytes.
    static klhelper::ByteArrayTuple CreateSalt();

    // The server's check of the secret a client sent: equal length and equal
    // bytes, compared in constant time. An empty own secret matches nothing.
    static bool SecretsMatch(const klhelper::ByteArrayTuple& ownSecret,
                             const klhelper::ByteArrayTuple& receivedSecret);

private:
    struct ClientExponent;

    std::unique_ptr<ClientExponent> m_clientExponent;
    std::wstring m_password;
};

}  // namespace klencrypt
