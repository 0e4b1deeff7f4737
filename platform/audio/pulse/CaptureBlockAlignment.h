#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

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
// block, that many samples are dropped from the front when a window ends at
// a quiet point (a pause: a cut into a word would be heard, where the wait
// costs at most a fragment's period), and the blocks end with the fragments
// from then on. A window that ends loud is measured again: by the next pause
// the fragments may have shifted. Irregular fragments (a server whose period
// does not divide the block) leave less than that now and then and are left
// alone: their blocks wait no longer than they must. When a quarter of a
// block waits again within a window of a drop, the fragments drift against
// the blocks and every drop would be lost sound: the stream is left alone
// until the next Reset. A stream whose first fragment is short is put in
// step before its first block instead, with no sound lost: as many zeros go
// in front as the first fragment lacks of the second's size.
//
// Threads: one at a time (the device's main loop lock).
class CaptureBlockAlignment
{
public:
    // A new stream (or a stream that moved to another source).
    void Reset();
    // A fragment of `fragment` samples was appended, before the blocks of
    // `blockFrames` it completes are cut: `captured` samples wait. Answers
    // how many zeros to put in front of them.
    std::size_t Appended(std::size_t fragment, std::size_t captured, std::size_t blockFrames);
    // After the blocks of `blockFrames` a fragment completed were cut, with
    // nothing more to read: `count` samples wait at `waiting` for the next
    // block. Answers how many of them to drop from the front now.
    std::size_t Cut(const float* waiting, std::size_t count, std::size_t blockFrames);

private:
    void StartWindow();

    // The fragments of the stream seen so far, up to the second, and the
    // size of the first.
    std::uint32_t m_fragments = 0;
    std::size_t m_firstFragment = 0;
    std::uint32_t m_cuts = 0;
    std::size_t m_leastWaiting = std::numeric_limits<std::size_t>::max();
    // The window began with a drop: what waits must stay under a quarter.
    bool m_watching = false;
    // The fragments drift against the blocks: no more drops.
    bool m_stopped = false;
};

}  // namespace klplatform
