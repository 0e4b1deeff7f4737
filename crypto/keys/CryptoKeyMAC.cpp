#include "crypto/keys/CryptoKeyMAC.h"

#include <cryptopp/misc.h>

namespace klencrypt
{

CryptoKeyMAC::CryptoKeyMAC(const klhelper::ByteArray& keyBytes)
    : CryptoKey(KeyTypeMAC, false), m_keyBytes(keyBytes)
{
}

CryptoKeyMAC::CryptoKeyMAC(const klhelper::ByteArrayTuple& storedKey) : CryptoKey(KeyTypeMAC, false)
{
    const std::uint32_t bodyOffset = CheckKeyHeader(storedKey);
    m_keyBytes =
        klhelper::ByteArray(storedKey.Data() + bodyOffset, storedKey.Length() - bodyOffset);
}

CryptoKeyMAC::~CryptoKeyMAC()
{
    CryptoPP::SecureWipeBuffer(m_keyBytes.GetData(), m_keyBytes.GetLength());
}

klhelper::ByteArrayTuple CryptoKeyMAC::ExportFullKey() const
{
    return ExportWithHeader(m_keyBytes.GetData(), m_keyBytes.GetLength());
}

klhelper::ByteArrayTuple CryptoKeyMAC::ExportEncryptionKey() const
{
    return klhelper::ByteArrayTuple();
}

}  // namespace klencrypt
