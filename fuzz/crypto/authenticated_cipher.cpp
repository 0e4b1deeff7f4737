// Messages of the authenticated ciphers (GCM, CCM, EAX) as a partner sends
// them, decrypted under a fixed key: the nonce length and the tag come from
// the message. Whatever decrypts must decrypt to the same bytes once
// encrypted again, and the input itself, encrypted, must decrypt to itself.
//
// Input: the mode (one byte), then the message.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors/CException.h"
#include "crypto/ciphers/CipherAESCCM.h"
#include "crypto/ciphers/CipherAESEAX.h"
#include "crypto/ciphers/CipherAESGCM.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klencrypt::CipherSymetricAuthenticatedBase;
using klfuzz::Require;
using klhelper::ByteArrayTuple;

struct Ciphers
{
    std::unique_ptr<CipherSymetricAuthenticatedBase> modes[3];
};

const Ciphers& FixedKeyCiphers()
{
    static const Ciphers ciphers = []
    {
        klfuzz::SilenceLogging();
        const auto key = std::make_shared<klencrypt::CryptoKeyAES>(
            false, ByteArrayTuple::Copy(klfuzz::kAuthenticatedCipherKey,
                                        sizeof klfuzz::kAuthenticatedCipherKey));
        Ciphers made;
        made.modes[0] = std::make_unique<klencrypt::CipherAESGCM>(key);
        made.modes[1] = std::make_unique<klencrypt::CipherAESCCM>(key);
        made.modes[2] = std::make_unique<klencrypt::CipherAESEAX>(key);
        return made;
    }();
    return ciphers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Ciphers& ciphers = FixedKeyCiphers();
    klfuzz::FuzzInput input(data, size);
    const CipherSymetricAuthenticatedBase& cipher = *ciphers.modes[input.TakeByte() % 3];
    const ByteArrayTuple message = klfuzz::ToTuple(input.TakeRest());

    try
    {
        const ByteArrayTuple plaintext = cipher.Decrypt(message);
        Require(cipher.Decrypt(cipher.Encrypt(plaintext)).ContentEquals(plaintext));
    }
    catch (const klhelper::CException&)
    {
        // Refused: malformed, or the tag does not match.
    }
    Require(cipher.Decrypt(cipher.Encrypt(message)).ContentEquals(message));
    return 0;
}
