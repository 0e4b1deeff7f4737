#include "crypto/hashes/CryptoMAC.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyMAC.h"

namespace klencrypt
{

CryptoMAC::CryptoMAC(CryptoPP::MessageAuthenticationCode* algorithm,
                     const std::shared_ptr<CryptoKey>& key)
    : m_algorithm(algorithm)
{
    const auto macKey = std::dynamic_pointer_cast<CryptoKeyMAC>(key);
    if (!macKey || macKey->GetType() != KeyTypeMAC)
    {
        throw CryptoException("CryptoMAC::CryptoMAC: Key is of the wrong type", CryptoReasonBadKey);
    }
    const klhelper::ByteArray& keyBytes = macKey->GetKeyBytes();
    if (!m_algorithm->IsValidKeyLength(keyBytes.GetLength()))
    {
        throw CryptoException("CryptoMAC::CryptoMAC: invalid key length", CryptoReasonBadKey);
    }
    static const CryptoPP::byte emptyKey = 0;
    m_algorithm->SetKey(keyBytes.GetLength() == 0 ? &emptyKey : keyBytes.GetData(),
                        keyBytes.GetLength());
}

CryptoMAC::~CryptoMAC() = default;

void CryptoMAC::Update(const klhelper::ByteArray& data)
{
    if (m_mac.GetLength() == 0 && data.GetLength() != 0)
    {
        m_algorithm->Update(data.GetData(), data.GetLength());
    }
}

void CryptoMAC::Update(const klhelper::ByteArrayTuple& data)
{
    if (m_mac.GetLength() == 0 && data.Length() != 0)
    {
        m_algorithm->Update(data.Data(), data.Length());
    }
}

const klhelper::ByteArray& CryptoMAC::GetMAC()
{
    if (m_mac.GetLength() == 0)
    {
        klhelper::ByteArray mac(m_algorithm->DigestSize());
        m_algorithm->Final(mac.GetData());
        m_mac = std::move(mac);
    }
    return m_mac;
}

bool CryptoMAC::Verify(const klhelper::ByteArrayTuple& expected)
{
    const klhelper::ByteArray& mac = GetMAC();
    if (expected.Length() != mac.GetLength())
    {
        return false;
    }
    return CryptoPP::VerifyBufsEqual(mac.GetData(), expected.Data(), mac.GetLength());
}

}  // namespace klencrypt
