#include "crypto/random/KLAutoSeededRandomPool.h"

#include <cryptopp/osrng.h>
#include <cryptopp/secblock.h>

namespace klhelper
{

KLAutoSeededRandomPool::KLAutoSeededRandomPool(bool blocking, unsigned int seedSize)
{
    Reseed(blocking, seedSize);
}

KLAutoSeededRandomPool::~KLAutoSeededRandomPool() = default;

void KLAutoSeededRandomPool::Reseed(bool blocking, unsigned int seedSize)
{
    // SecByteBlock wipes the seed when it goes out of scope.
    CryptoPP::SecByteBlock seed(seedSize);
    CryptoPP::OS_GenerateRandomBlock(blocking, seed, seed.size());
    IncorporateEntropy(seed, seed.size());
}

void KLAutoSeededRandomPool::IncorporateEntropy(const CryptoPP::byte* input, size_t length)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RandomPool::IncorporateEntropy(input, length);
}

void KLAutoSeededRandomPool::GenerateIntoBufferedTransformation(
    CryptoPP::BufferedTransformation& target, const std::string& channel, CryptoPP::lword size)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    RandomPool::GenerateIntoBufferedTransformation(target, channel, size);
}

}  // namespace klhelper
