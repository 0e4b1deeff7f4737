#include "codec/recording/ParallelScreenUpdateEncoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "codec/recording/ScreenUpdateEncoder.h"
#include "core/io/SerialWorkQueue.h"

namespace klshared
{

// What the encoders of one EncodeAll share. The queues' handlers hold it, so
// that it outlives the last one that reports its end.
struct ParallelScreenUpdateEncoder::Batch
{
    Batch(const CBitmapBuffer& picture, const std::vector<CRect>& areas, int level)
        : bitmap(picture), rects(areas), quality(level), updates(areas.size())
    {
    }

    // Takes rectangles until none is left; any exception is kept for the
    // caller and ends this encoder's share.
    void Run(ScreenUpdateEncoder& encoder)
    {
        try
        {
            for (std::size_t index = next++; index < rects.size(); index = next++)
            {
                updates[index] = encoder.Encode(bitmap, rects[index], quality);
            }
        }
        catch (...)
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!error)
            {
                error = std::current_exception();
            }
        }
    }

    const CBitmapBuffer& bitmap;
    const std::vector<CRect>& rects;
    const int quality;
    std::atomic<std::size_t> next{0};
    std::vector<std::optional<klshared::ScreenUpdate>> updates;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = 0;
    std::exception_ptr error;
};

ParallelScreenUpdateEncoder::ParallelScreenUpdateEncoder(unsigned threads)
{
    const unsigned count = std::min(threads == 0 ? DefaultThreads() : threads, kMaxThreads);
    m_encoders.push_back(std::make_unique<ScreenUpdateEncoder>());
    for (unsigned index = 1; index < count; ++index)
    {
        m_encoders.push_back(std::make_unique<ScreenUpdateEncoder>());
        m_queues.push_back(
            std::make_unique<klhelper::SerialWorkQueue>(L"ScreenEncoder" + std::to_wstring(index)));
    }
}

ParallelScreenUpdateEncoder::~ParallelScreenUpdateEncoder() = default;

unsigned ParallelScreenUpdateEncoder::DefaultThreads()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

std::vector<klshared::ScreenUpdate> ParallelScreenUpdateEncoder::EncodeAll(
    const CBitmapBuffer& bitmap, const std::vector<CRect>& rects, int quality)
{
    auto batch = std::make_shared<Batch>(bitmap, rects, quality);
    // A queue only for a rectangle the calling thread will not get to first.
    const std::size_t helpers = std::min(m_queues.size(), rects.empty() ? 0 : rects.size() - 1);
    batch->running = static_cast<unsigned>(helpers);
    for (std::size_t index = 0; index < helpers; ++index)
    {
        ScreenUpdateEncoder& encoder = *m_encoders[index + 1];
        m_queues[index]->Post(
            [batch, &encoder]
            {
                batch->Run(encoder);
                std::lock_guard<std::mutex> lock(batch->mutex);
                --batch->running;
                batch->finished.notify_one();
            });
    }
    batch->Run(*m_encoders.front());
    {
        std::unique_lock<std::mutex> lock(batch->mutex);
        batch->finished.wait(lock, [&] { return batch->running == 0; });
    }
    if (batch->error)
    {
        std::rethrow_exception(batch->error);
    }
    std::vector<klshared::ScreenUpdate> updates;
    updates.reserve(rects.size());
    for (std::optional<klshared::ScreenUpdate>& update : batch->updates)
    {
        updates.push_back(std::move(*update));
    }
    return updates;
}

}  // namespace klshared
