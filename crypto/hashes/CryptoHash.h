#pragma once

#include <memory>
#include <string>

#include "core/bytes/ByteArray.h"

namespace CryptoPP
{
class HashTransformation;
}

namespace klencrypt
{

// A message digest computed once: Update feeds bytes until the first
// GetDigest, which finishes the object; later Updates are ignored and every
// GetDigest returns a new copy of the same digest. One thread at a time.
class CryptoHash
{
public:
    virtual ~CryptoHash();
    CryptoHash(const CryptoHash&) = delete;
    CryptoHash& operator=(const CryptoHash&) = delete;

    void Update(const klhelper::ByteArray& data);
    void Update(const klhelper::ByteArrayTuple& data);
    void Update(const std::string& data);

    klhelper::ByteArrayTuple GetDigest();

protected:
    // Takes ownership of the algorithm.
    explicit CryptoHash(CryptoPP::HashTransformation* algorithm);

private:
    std::unique_ptr<CryptoPP::HashTransformation> m_algorithm;
    klhelper::ByteArray m_digest;
};

}  // namespace klencrypt
