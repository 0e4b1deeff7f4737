// Messages of the password cipher (a stored or received key wrapped with a
// password) decrypted with a fixed password: header size, PBKDF2 iterations,
// derived key length and salt length all come from the message. Whatever
// decrypts must decrypt to the same bytes once encrypted again.
//
// The iteration count is capped in the target (at 16), so that one input
// costs microseconds instead of up to 65,535 rounds of HMAC-SHA-512; what
// the count does is the same for every value.
//
// Input: the message as Decrypt takes it.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/errors/CException.h"
#include "crypto/ciphers/CipherPassword.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "fuzz/FuzzKeys.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::ByteArrayTuple;

constexpr std::uint16_t kMaxIterations = 16;

const klencrypt::CipherPassword& FixedPasswordCipher()
{
    static const klencrypt::CipherPassword cipher = []
    {
        klfuzz::SilenceLogging();
        return klencrypt::CipherPassword(
            std::make_shared<klencrypt::CryptoKeyPassword>(klfuzz::kCipherPassword));
    }();
    return cipher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const klencrypt::CipherPassword& cipher = FixedPasswordCipher();
    std::vector<std::uint8_t> message(data, data + size);
    if (message.size() >= 4 && (message[2] | (message[3] << 8)) > kMaxIterations)
    {
        message[2] = kMaxIterations;
        message[3] = 0;
    }

    try
    {
        const ByteArrayTuple plaintext = cipher.Decrypt(klfuzz::ToTuple(message));
        // An empty plaintext encrypts to header and salt alone, which Decrypt
        // refuses as too small; that pair is left as it is.
        if (!plaintext.Empty())
        {
            Require(cipher.Decrypt(cipher.Encrypt(plaintext)).ContentEquals(plaintext));
        }
    }
    catch (const klhelper::CException&)
    {
        // Refused: malformed header, wrong padding.
    }
    return 0;
}
