#pragma once

#include <cstdint>
#include <memory>

#include "crypto/keys/CryptoKey.h"

namespace CryptoPP
{
class InvertibleRSAFunction;
class RSAFunction;
}  // namespace CryptoPP

namespace klencrypt
{

// RSA key pair or public key (type 1). The body of an export is the packed
// key: an inner header (u16 LE: 8, length of n, length of e, length of d)
// followed by n, e and, in a full export of a pair, d, each unsigned
// big-endian at its minimal length. The secret-part flag tells whether the
// private key is present.
class CryptoKeyRSA : public CryptoKey
{
public:
    static constexpr unsigned int GeneratedModulusBits = 2048;

    // Generates a new 2048-bit key pair (public exponent 17), validated.
    explicit CryptoKeyRSA(bool wrappingKey);
    // What an import accepts. PublicOnly is for bytes from outside that must
    // hold a public key (certificates, public-key imports): a blob with the
    // secret-part flag is refused before its body is read.
    enum class ImportedParts
    {
        PublicOrFull,
        PublicOnly
    };

    // Imports an export and validates the key. Failures are CryptoException
    // (reason 3); a private part whose factors cannot be recovered is refused.
    explicit CryptoKeyRSA(const klhelper::ByteArrayTuple& storedKey,
                          ImportedParts parts = ImportedParts::PublicOrFull);
    ~CryptoKeyRSA() override;

    // PackKey with d (the public form when the key has no private part).
    klhelper::ByteArrayTuple ExportFullKey() const override;
    // PackKey without d.
    klhelper::ByteArrayTuple ExportEncryptionKey() const override;

    // Key header plus packed key; d only when `includePrivate` is set and the
    // private part is present.
    klhelper::ByteArrayTuple PackKey(bool includePrivate) const;

    // The library's key objects, for the RSA cipher and the signatures. The
    // private key is null when the secret-part flag is clear.
    std::shared_ptr<const CryptoPP::InvertibleRSAFunction> GetPrivateKey() const;
    std::shared_ptr<const CryptoPP::RSAFunction> GetPublicKey() const { return m_publicKey; }

protected:
    // Empty key objects, for keys whose derived class sets the public key.
    CryptoKeyRSA(int keyType, bool wrappingKey);

    // Fills the key objects from a packed key body.
    void UnpackKey(const std::uint8_t* body, std::uint32_t length);

    CryptoPP::RSAFunction& MutablePublicKey() { return *m_publicKey; }

private:
    void Generate();

    std::shared_ptr<CryptoPP::InvertibleRSAFunction> m_privateKey;
    std::shared_ptr<CryptoPP::RSAFunction> m_publicKey;
};

}  // namespace klencrypt
