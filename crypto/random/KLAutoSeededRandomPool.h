#pragma once

#include <cryptopp/randpool.h>

#include <mutex>

namespace klhelper
{

// The program's random generator: Crypto++'s RandomPool seeded at
// construction from the operating system's random source. Construction throws
// (CryptoPP::OS_RNG_Err) when that source cannot be read, so a pool is never
// handed out unseeded.
//
// Thread-safety: drawing and reseeding are serialised by a lock, so one pool
// (such as the long-lived one of the legacy command encryption) may be shared
// between threads. Per-operation pools on the caller's stack pay only an
// uncontended lock.
class KLAutoSeededRandomPool : public CryptoPP::RandomPool
{
public:
    explicit KLAutoSeededRandomPool(bool blocking = false, unsigned int seedSize = 32);
    ~KLAutoSeededRandomPool() override;

    // Mixes seedSize fresh bytes of the operating system's source into the pool.
    void Reseed(bool blocking, unsigned int seedSize);

    void IncorporateEntropy(const CryptoPP::byte* input, size_t length) override;
    void GenerateIntoBufferedTransformation(CryptoPP::BufferedTransformation& target,
                                            const std::string& channel,
                                            CryptoPP::lword size) override;

private:
    std::recursive_mutex m_mutex;
};

}  // namespace klhelper
