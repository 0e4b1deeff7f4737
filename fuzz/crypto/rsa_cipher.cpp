// RSA messages from servers and partners under a fixed key pair: RSA-OAEP
// ciphertexts of one or more blocks (wrapped keys), and RSASSA-PSS-SHA-512
// signatures checked over a message. Whatever decrypts must decrypt to the
// same bytes once encrypted again, as must the input itself.
//
// Input: options (bit 0: a signature check), then for a signature check the
// message length (one byte), the message and the signature; else the
// ciphertext.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors/CException.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::ByteArrayTuple;

struct FixedKey
{
    std::shared_ptr<klencrypt::CryptoKeyRSA> key;
    std::unique_ptr<klencrypt::CipherRSA> cipher;
    std::unique_ptr<klencrypt::SignatureRSA_SHA2_512> signature;
};

const FixedKey& FixedKeyPair()
{
    static const FixedKey fixed = []
    {
        klfuzz::SilenceLogging();
        FixedKey made;
        made.key = std::make_shared<klencrypt::CryptoKeyRSA>(
            ByteArrayTuple::Copy(klfuzz::kRsaCipherKeyExport, sizeof klfuzz::kRsaCipherKeyExport));
        made.cipher = std::make_unique<klencrypt::CipherRSA>(made.key);
        made.signature = std::make_unique<klencrypt::SignatureRSA_SHA2_512>(made.key);
        return made;
    }();
    return fixed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FixedKey& fixed = FixedKeyPair();
    klfuzz::FuzzInput input(data, size);
    if ((input.TakeByte() & 1) != 0)
    {
        const ByteArrayTuple message = klfuzz::ToTuple(input.TakeBytes(input.TakeByte()));
        try
        {
            fixed.signature->Verify(message, klfuzz::ToTuple(input.TakeRest()));
        }
        catch (const klhelper::CException&)
        {
            // Refused: not a signature of this key's size.
        }
        Require(fixed.signature->Verify(message, fixed.signature->Sign(message)));
        return 0;
    }

    const ByteArrayTuple ciphertext = klfuzz::ToTuple(input.TakeRest());
    try
    {
        const ByteArrayTuple plaintext = fixed.cipher->Decrypt(ciphertext);
        Require(fixed.cipher->Decrypt(fixed.cipher->Encrypt(plaintext)).ContentEquals(plaintext));
    }
    catch (const klhelper::CException&)
    {
        // Refused: a block that is no OAEP ciphertext of this key.
    }
    Require(fixed.cipher->Decrypt(fixed.cipher->Encrypt(ciphertext)).ContentEquals(ciphertext));
    return 0;
}
