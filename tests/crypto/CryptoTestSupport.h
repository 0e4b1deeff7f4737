#pragma once

// Helpers of the cryptography tests: keys, random bytes and the outside tools
// (openssl, python3 with the "cryptography" package) that check what the code writes.

#include <gtest/gtest.h>

#include <cryptopp/integer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "core/bytes/ValueSerialization.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/KLAutoSeededRandomPool.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace kltest
{

// One generated 2048-bit key pair per test binary: generation is slow.
inline std::shared_ptr<klencrypt::CryptoKeyRSA> SharedRsaKeyPair()
{
    static const auto key = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    return key;
}

inline Bytes RandomBytes(std::size_t length)
{
    Bytes bytes(length);
    klhelper::KLAutoSeededRandomPool random;
    random.GenerateBlock(bytes.data(), bytes.size());
    return bytes;
}

// An exported RSA key (type 1): the key header, then the packed body with the
// given values (hex, big-endian) at the lengths given.
inline Bytes StoredRsaKey(bool withSecret, const std::string& n, const std::string& e,
                          const std::string& d)
{
    const Bytes nb = FromHex(n), eb = FromHex(e), db = FromHex(d);
    Bytes stored(16);
    const auto bodyLength = static_cast<std::uint16_t>(8 + nb.size() + eb.size() + db.size());
    klhelper::WriteLE16(&stored[0], 8);
    klhelper::WriteLE16(&stored[2], bodyLength);
    klhelper::WriteLE16(&stored[4], withSecret ? 2 : 0);
    klhelper::WriteLE16(&stored[6], 1);
    klhelper::WriteLE16(&stored[8], 8);
    klhelper::WriteLE16(&stored[10], static_cast<std::uint16_t>(nb.size()));
    klhelper::WriteLE16(&stored[12], static_cast<std::uint16_t>(eb.size()));
    klhelper::WriteLE16(&stored[14], static_cast<std::uint16_t>(db.size()));
    stored.insert(stored.end(), nb.begin(), nb.end());
    stored.insert(stored.end(), eb.begin(), eb.end());
    stored.insert(stored.end(), db.begin(), db.end());
    return stored;
}

inline std::string HexOf(const CryptoPP::Integer& value)
{
    Bytes bytes(value.MinEncodedSize(CryptoPP::Integer::UNSIGNED));
    value.Encode(bytes.data(), bytes.size(), CryptoPP::Integer::UNSIGNED);
    return ToHex(bytes.data(), bytes.size());
}

// The modulus of PrimeModulusSecretKey: the prime 2^2047 + 397 * 2^64 + 1, so
// that n - 1 holds the factor 2 sixty-four times.
inline CryptoPP::Integer PrimeModulus()
{
    return CryptoPP::Integer::Power2(2047) +
           CryptoPP::Integer(397) * CryptoPP::Integer::Power2(64) + CryptoPP::Integer::One();
}

// A forged full export: a 2048-bit prime modulus, e = 65537 and
// d = e^-1 mod (n - 1). Every base's squaring chain from a^(odd part of e*d - 1)
// runs into n - 1, never into a non-trivial root of 1, so no factor of n can
// ever be recovered from it.
inline Bytes PrimeModulusSecretKey()
{
    const CryptoPP::Integer n = PrimeModulus();
    const CryptoPP::Integer e(65537);
    const CryptoPP::Integer d = e.InverseMod(n - CryptoPP::Integer::One());
    return StoredRsaKey(true, HexOf(n), HexOf(e), HexOf(d));
}

// Runs `work` on a thread of its own and waits up to `limit` for it. Work that
// does not return cannot be stopped, so the whole test binary ends then
// (abort) instead of hanging the test run; exceptions reach the caller.
inline void FinishesWithin(std::chrono::seconds limit, const char* what,
                           const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    std::future<void> finished = task.get_future();
    std::thread worker(std::move(task));
    if (finished.wait_for(limit) != std::future_status::ready)
    {
        std::fprintf(stderr, "%s did not return within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    finished.get();
}

// python3 with the "cryptography" package, an independent AEAD implementation.
inline bool PythonCryptographyAvailable()
{
    static const bool present =
        PythonAvailable() &&
        RunPython("import cryptography.hazmat.primitives.ciphers.aead").has_value();
    return present;
}

}  // namespace kltest

#define KL_SKIP_WITHOUT_OPENSSL()                                                      \
    do                                                                                 \
    {                                                                                  \
        if (!kltest::ToolAvailable("openssl"))                                         \
        {                                                                              \
            GTEST_SKIP() << "openssl is not installed: skipping the check against it"; \
        }                                                                              \
    } while (false)
