#pragma once

#include <memory>

#include "core/bytes/ByteArray.h"

namespace CryptoPP
{
class MessageAuthenticationCode;
}

namespace klencrypt
{

class CryptoKey;

// A message authentication code computed once, keyed by a MAC key
// (CryptoKeyMAC, type 7): Update feeds bytes until the first GetMAC, which
// finishes the object; later Updates are ignored. One thread at a time.
class CryptoMAC
{
public:
    virtual ~CryptoMAC();
    CryptoMAC(const CryptoMAC&) = delete;
    CryptoMAC& operator=(const CryptoMAC&) = delete;

    void Update(const klhelper::ByteArray& data);
    void Update(const klhelper::ByteArrayTuple& data);

    // The cached MAC, computed on the first call.
    const klhelper::ByteArray& GetMAC();
    // True when `expected` has the MAC's length and bytes; the bytes are
    // compared in constant time.
    bool Verify(const klhelper::ByteArrayTuple& expected);

protected:
    // Takes ownership of the algorithm (also when it throws) and keys it.
    // Throws CryptoException (reason 3) for a key of another type than 7 or a
    // length the algorithm refuses.
    CryptoMAC(CryptoPP::MessageAuthenticationCode* algorithm,
              const std::shared_ptr<CryptoKey>& key);

private:
    std::unique_ptr<CryptoPP::MessageAuthenticationCode> m_algorithm;
    klhelper::ByteArray m_mac;
};

}  // namespace klencrypt
