#pragma once

#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klencrypt
{

class CryptoKey;
class CryptoKeyRSA;

// Base of the RSA signature schemes: holds the signing or verifying key,
// which must be an RSA key pair or public key (key type 1). The key is shared
// and only read, so signature objects may run on any thread.
class SignatureRSA
{
public:
    virtual ~SignatureRSA();
    SignatureRSA(const SignatureRSA&) = delete;
    SignatureRSA& operator=(const SignatureRSA&) = delete;

    // The signature of the whole message; needs the key's private part.
    virtual klhelper::ByteArrayTuple Sign(const klhelper::ByteArrayTuple& message) const = 0;
    // True when `signature` is valid for the whole message.
    virtual bool Verify(const klhelper::ByteArrayTuple& message,
                        const klhelper::ByteArrayTuple& signature) const = 0;

protected:
    // Throws CryptoException (reason 3) for no key or a key of another type.
    explicit SignatureRSA(const std::shared_ptr<CryptoKey>& key);

    const CryptoKeyRSA& Key() const { return *m_key; }

private:
    std::shared_ptr<CryptoKeyRSA> m_key;
};

}  // namespace klencrypt
