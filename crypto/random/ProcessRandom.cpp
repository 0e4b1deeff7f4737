#include "crypto/random/ProcessRandom.h"

#include <mutex>

#include "crypto/random/ForkDetector.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

void GenerateProcessRandom(std::uint8_t* out, std::size_t length)
{
    static std::mutex mutex;
    static klhelper::KLAutoSeededRandomPool pool(false, 32);
    static ForkDetector fork;
    if (length == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (fork.ForkedSinceLastAsked())
    {
        pool.Reseed(false, 32);
    }
    pool.GenerateBlock(out, length);
}

}  // namespace klencrypt
