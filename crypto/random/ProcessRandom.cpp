#include "crypto/random/ProcessRandom.h"

#include <cstring>
#include <mutex>

#include "crypto/random/ForkDetector.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{

// Draws up to this size (nonces) are served from a block drawn ahead: a draw
// from the pool costs about a thousand instructions whatever its size (the
// timer it mixes in, the sink it writes through), most of a nonce's cost.
// Longer draws (keys) come from the pool itself.
constexpr std::size_t kSmallDraw = 16;
constexpr std::size_t kAheadSize = 16 * kSmallDraw;

struct ProcessPool
{
    std::mutex mutex;
    klhelper::KLAutoSeededRandomPool pool{false, 32};
    ForkDetector fork;
    // Bytes not yet handed out are the last `left` ones; every byte handed
    // out is wiped at once.
    std::uint8_t ahead[kAheadSize] = {};
    std::size_t left = 0;
};

}  // namespace

void GenerateProcessRandom(std::uint8_t* out, std::size_t length)
{
    static ProcessPool process;
    if (length == 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(process.mutex);
    if (process.fork.ForkedSinceLastAsked())
    {
        // The parent hands out the same bytes drawn ahead: a child drops them.
        std::memset(process.ahead, 0, sizeof process.ahead);
        process.left = 0;
        process.pool.Reseed(false, 32);
    }
    if (length > kSmallDraw)
    {
        process.pool.GenerateBlock(out, length);
        return;
    }
    if (process.left < length)
    {
        process.pool.GenerateBlock(process.ahead, kAheadSize);
        process.left = kAheadSize;
    }
    std::uint8_t* const next = process.ahead + kAheadSize - process.left;
    std::memcpy(out, next, length);
    std::memset(next, 0, length);
    process.left -= length;
}

}  // namespace klencrypt
