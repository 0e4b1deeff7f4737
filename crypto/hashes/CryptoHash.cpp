#include "crypto/hashes/CryptoHash.h"

#include <cryptopp/cryptlib.h>

namespace klencrypt
{

CryptoHash::CryptoHash(CryptoPP::HashTransformation* algorithm) : m_algorithm(algorithm) {}

CryptoHash::~CryptoHash() = default;

void CryptoHash::Update(const klhelper::ByteArray& data)
{
    if (m_digest.GetLength() == 0 && data.GetLength() != 0)
    {
        m_algorithm->Update(data.GetData(), data.GetLength());
    }
}

void CryptoHash::Update(const klhelper::ByteArrayTuple& data)
{
    Update(klhelper::ByteArray(data, false));
}

void CryptoHash::Update(const std::string& data)
{
    Update(klhelper::ByteArray(data.data(), static_cast<std::uint32_t>(data.size())));
}

klhelper::ByteArrayTuple CryptoHash::GetDigest()
{
    if (m_digest.GetLength() == 0)
    {
        klhelper::ByteArray digest(m_algorithm->DigestSize());
        m_algorithm->Final(digest.GetData());
        m_digest = digest;
    }
    return klhelper::ByteArrayTuple::Copy(m_digest.GetData(), m_digest.GetLength());
}

}  // namespace klencrypt
