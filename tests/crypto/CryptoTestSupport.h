#pragma once

// Helpers of the cryptography tests: keys, random bytes and the outside tools
// (openssl, python3 with the "cryptography" package) that check what the code writes.

#include <gtest/gtest.h>

#include <memory>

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
