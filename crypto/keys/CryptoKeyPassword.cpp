#include "crypto/keys/CryptoKeyPassword.h"

#include <cryptopp/misc.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include "core/text/TextConversion.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

CryptoKeyPassword::CryptoKeyPassword(const std::wstring& password)
    : CryptoKey(KeyTypePassword, true)
{
    const std::string utf8 = klhelper::WStringToUtf8CF(password);
    CryptoPP::SHA512().CalculateDigest(
        m_material.data(), reinterpret_cast<const CryptoPP::byte*>(utf8.data()), utf8.size());
}

CryptoKeyPassword::~CryptoKeyPassword()
{
    CryptoPP::SecureWipeBuffer(m_material.data(), m_material.size());
}

klhelper::ByteArrayTuple CryptoKeyPassword::ExportFullKey() const
{
    return klhelper::ByteArrayTuple();
}

klhelper::ByteArrayTuple CryptoKeyPassword::ExportEncryptionKey() const
{
    return klhelper::ByteArrayTuple();
}

klhelper::ByteArrayTuple CryptoKeyPassword::DeriveKey(const klhelper::ByteArrayTuple& salt,
                                                      std::uint32_t length,
                                                      std::uint32_t iterations) const
{
    if (length == 0)
    {
        throw CryptoException("StoredDataKeyPassword:: invalid requested keylength",
                              CryptoReasonBadInput);
    }
    static const CryptoPP::byte noSalt = 0;
    klhelper::ByteArrayTuple derived = klhelper::ByteArrayTuple::Allocate(length);
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA512> pbkdf2;
    pbkdf2.DeriveKey(derived.Data(), derived.Length(), 0, m_material.data(), m_material.size(),
                     salt.Empty() ? &noSalt : salt.Data(), salt.Length(),
                     iterations == 0 ? 1 : iterations, 0.0);
    return derived;
}

}  // namespace klencrypt
