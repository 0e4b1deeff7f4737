#include "crypto/random/ProcessRandom.h"

#include <unistd.h>

#include <mutex>

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

void GenerateProcessRandom(std::uint8_t* out, std::size_t length)
{
    static std::mutex mutex;
    static klhelper::KLAutoSeededRandomPool pool(false, 32);
    static pid_t owner = ::getpid();
    if (length == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    const pid_t self = ::getpid();
    if (self != owner)
    {
        pool.Reseed(false, 32);
        owner = self;
    }
    pool.GenerateBlock(out, length);
}

}  // namespace klencrypt
