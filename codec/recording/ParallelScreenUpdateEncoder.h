#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/system/CRect.h"

namespace klhelper
{
class SerialWorkQueue;
}

namespace klshared
{

class CBitmapBuffer;
class ScreenUpdateEncoder;

// Encodes the rectangles of one screen update at the same time: the calling
// thread and work queues of this encoder's own each take the next rectangle
// not yet taken, each with a ScreenUpdateEncoder of its own. The updates are
// those one ScreenUpdateEncoder would make of the same rectangles, byte for
// byte, in the rectangles' order.
//
// One thread at a time calls EncodeAll, never a thread of this encoder.
// Destruction joins the queues' threads.
class ParallelScreenUpdateEncoder
{
public:
    // Four threads encode a 1920 x 1080 screen whose every pixel changed
    // (17 rows of 64-line blocks) in about a third of the 33 ms between two
    // looks at the display; eight were measured 2 ms faster, for cores the
    // desktop's own programs would rather have.
    static constexpr unsigned kMaxThreads = 4;

    // `threads` encoders in all, counting the calling thread's (1: no
    // thread of its own); 0 takes DefaultThreads().
    explicit ParallelScreenUpdateEncoder(unsigned threads);
    ~ParallelScreenUpdateEncoder();
    ParallelScreenUpdateEncoder(const ParallelScreenUpdateEncoder&) = delete;
    ParallelScreenUpdateEncoder& operator=(const ParallelScreenUpdateEncoder&) = delete;

    // The machine's cores, at most kMaxThreads, at least 1.
    static unsigned DefaultThreads();
    unsigned GetThreadCount() const { return static_cast<unsigned>(m_encoders.size()); }

    // One update of `bitmap` per rectangle, as EncodeScreenUpdate makes it.
    // Returns once all are made; rethrows the first exception an encoder
    // raised (the others still finish first).
    std::vector<klshared::ScreenUpdate> EncodeAll(const CBitmapBuffer& bitmap,
                                                  const std::vector<CRect>& rects, int quality);

private:
    struct Batch;

    // The calling thread's encoder first, then one per queue.
    std::vector<std::unique_ptr<ScreenUpdateEncoder>> m_encoders;
    std::vector<std::unique_ptr<klhelper::SerialWorkQueue>> m_queues;
};

}  // namespace klshared
