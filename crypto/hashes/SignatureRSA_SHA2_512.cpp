#include "crypto/hashes/SignatureRSA_SHA2_512.h"

#include <cryptopp/pssr.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
using Scheme = CryptoPP::RSASS<CryptoPP::PSS, CryptoPP::SHA512>;

// The library wants a valid pointer even for zero bytes.
const CryptoPP::byte* BytesOf(const klhelper::ByteArrayTuple& tuple)
{
    static const CryptoPP::byte none = 0;
    return tuple.Empty() ? &none : tuple.Data();
}

[[noreturn]] void ThrowSigningError(const std::string& text)
{
    throw CryptoException("SignatureRSA_SHA2_512: Signing error: \"" + text + "\"",
                          CryptoReasonSigningFailed);
}
}  // namespace

SignatureRSA_SHA2_512::SignatureRSA_SHA2_512(const std::shared_ptr<CryptoKey>& key)
    : SignatureRSA(key)
{
}

SignatureRSA_SHA2_512::~SignatureRSA_SHA2_512() = default;

klhelper::ByteArrayTuple SignatureRSA_SHA2_512::Sign(const klhelper::ByteArrayTuple& message) const
{
    const auto privateKey = Key().GetPrivateKey();
    if (!privateKey)
    {
        ThrowSigningError("the key has no private part");
    }
    try
    {
        klhelper::KLAutoSeededRandomPool random(false, 32);
        const Scheme::Signer signer(*privateKey);
        klhelper::ByteArrayTuple signature = klhelper::ByteArrayTuple::Allocate(
            static_cast<std::uint32_t>(signer.MaxSignatureLength()));
        const std::size_t length =
            signer.SignMessage(random, BytesOf(message), message.Length(), signature.Data());
        signature.length = static_cast<std::uint32_t>(length);
        return signature;
    }
    catch (const CryptoPP::Exception& error)
    {
        ThrowSigningError(error.what());
    }
}

bool SignatureRSA_SHA2_512::Verify(const klhelper::ByteArrayTuple& message,
                                   const klhelper::ByteArrayTuple& signature) const
{
    try
    {
        const Scheme::Verifier verifier(*Key().GetPublicKey());
        return verifier.VerifyMessage(BytesOf(message), message.Length(), BytesOf(signature),
                                      signature.Length());
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            std::string("SignatureRSA_SHA2_512: Verify error: \"") + error.what() + "\"",
            CryptoReasonVerifyFailed);
    }
}

}  // namespace klencrypt
