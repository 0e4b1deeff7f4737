#pragma once

#include <cstddef>
#include <cstdint>

namespace klplatform
{

// Where a capture cuts its blocks against the fragments the server sends.
// The fragments need not end where the blocks do: the first one of a stream
// is often a little short (the source was in the middle of its period), and
// then every block waits for the first samples of the fragment after the one
// that nearly completed it, late by a fragment's period for good (measured:
// 10-ms fragments, 20-ms blocks and a first fragment of 152 samples made
// every block wait 9.5 ms for its last 8). What waits behind the blocks cut
// when nothing more was readable is noted; the least of a window of such
// notes waited for nothing every time: once it is at least a quarter of a
// block, that many samples are dropped from the front at the next quiet
// point (a pause: a cut into a word would be heard, where the wait costs at
// most a fragment's period), and the blocks end with the fragments from then
// on. Irregular fragments (a server whose period does not divide the block)
// leave less than that now and then and are left alone: their blocks wait
// no longer than they must. After a drop the next window begins ten seconds
// later, so that no pattern loses more than a block in ten seconds.
//
// Threads: one at a time (the device's main loop lock).
class CaptureBlockAlignment
{
public:
    // A new stream of blocks of `blockFrames`.
    void Reset(std::uint32_t blockFrames);
    // After the blocks a fragment completed were cut, with nothing more to
    // read: `count` samples wait at `waiting` for the next block. Answers how
    // many of them to drop from the front now.
    std::size_t Cut(const float* waiting, std::size_t count);

private:
    std::size_t m_blockFrames = 0;
    std::uint32_t m_cuts = 0;
    std::size_t m_leastWaiting = 0;
    // Samples to drop at the next quiet front.
    std::size_t m_dropDue = 0;
    // Cuts still to pass after a drop before the next window.
    std::uint32_t m_restCuts = 0;
};

}  // namespace klplatform
