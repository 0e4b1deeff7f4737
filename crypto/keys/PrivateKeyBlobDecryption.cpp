#include "crypto/keys/PrivateKeyBlobDecryption.h"

#include <cryptopp/filters.h>
#include <cryptopp/rsa.h>

#include <vector>

#include "core/logging/Logging.h"
#include "core/text/Base64.h"
#include "core/text/TextConversion.h"
#include "crypto/keys/CryptoApiKeyBlob.h"
#include "crypto/legacy/LegacyRsaState.h"

namespace klhelper
{
bool DecryptWithPrivateKeyBlob(const std::wstring& base64Ciphertext, std::wstring& plaintext,
                               const std::uint8_t* privateKeyBlob, std::uint32_t blobLength)
{
    CryptoPP::InvertibleRSAFunction key;
    if (!ImportPrivateKeyBlob(key, privateKeyBlob, blobLength))
    {
        Log(L"Could not parse private key BLOB", LogLevelError);
        return false;
    }
    if (!legacyrsa::IsValidKey(key, 0))
    {
        Log(L"RSADecrypt: invalid private key", LogLevelError);
        return false;
    }
    try
    {
        const std::string ciphertext = Base64Decode(ToUtf8(base64Ciphertext));
        const CryptoPP::RSAES<CryptoPP::PKCS1v15>::Decryptor decryptor(key);
        std::vector<std::uint8_t> plain(decryptor.FixedMaxPlaintextLength());
        const CryptoPP::DecodingResult result =
            decryptor.Decrypt(legacyrsa::SharedRandomPool(),
                              reinterpret_cast<const CryptoPP::byte*>(ciphertext.data()),
                              ciphertext.size(), plain.data());
        if (!result.isValidCoding)
        {
            throw CryptoPP::InvalidCiphertext("DecryptWithPrivateKeyBlob: invalid ciphertext");
        }
        plaintext = Utf8ToWString(
            std::string(reinterpret_cast<const char*>(plain.data()), result.messageLength));
        return true;
    }
    catch (const CryptoPP::Exception& e)
    {
        // The ciphertext comes from outside; a bad one is refused, not thrown on.
        LogException(L"Encryption.DecryptWithPrivateKeyBlob", e);
        return false;
    }
}

}  // namespace klhelper
