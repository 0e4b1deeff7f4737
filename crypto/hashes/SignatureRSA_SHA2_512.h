#pragma once

#include "crypto/hashes/SignatureRSA.h"

namespace klencrypt
{

// RSASSA-PSS (RFC 8017) with SHA-512, MGF1-SHA-512 and a 64-byte salt; the
// signature is as long as the modulus (256 bytes for 2048-bit keys). Each
// call builds its own signer or verifier (and, to sign, its own random
// generator), so calls may run in parallel.
class SignatureRSA_SHA2_512 : public SignatureRSA
{
public:
    explicit SignatureRSA_SHA2_512(const std::shared_ptr<CryptoKey>& key);
    ~SignatureRSA_SHA2_512() override;

    // Throws CryptoException (reason 13) when the library cannot sign, and
    // for a key without its private part.
    klhelper::ByteArrayTuple Sign(const klhelper::ByteArrayTuple& message) const override;
    // False for a signature that does not match; throws CryptoException
    // (reason 11) when the library raises an error.
    bool Verify(const klhelper::ByteArrayTuple& message,
                const klhelper::ByteArrayTuple& signature) const override;
};

}  // namespace klencrypt
