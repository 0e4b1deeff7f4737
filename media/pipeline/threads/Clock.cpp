#include "media/pipeline/threads/Clock.h"

#include "core/io/IOStrand.h"
#include "media/pipeline/threads/ThreadPool.h"

namespace MultimediaPipeline
{

Clock::Clock(std::shared_ptr<ThreadPool> pool, std::shared_ptr<klhelper::IOStrand> strand,
             bool async)
    : m_pool(std::move(pool)), m_strand(std::move(strand)), m_async(async)
{
}

Clock::~Clock() = default;

boost::signals2::connection Clock::Connect(const Slot& slot)
{
    return m_signal.connect(slot);
}

void Clock::Tick(unsigned count)
{
    EmitOrPost(count, false);
}

void Clock::Reset()
{
    EmitOrPost(1, true);
}

void Clock::EmitOrPost(unsigned count, bool reset)
{
    if (!m_async)
    {
        Emit(count, reset);
        return;
    }
    if (!m_pool || !m_strand)
    {
        return;
    }
    auto self = shared_from_this();
    m_strand->Post([self, count, reset] { self->Emit(count, reset); });
}

void Clock::Emit(unsigned count, bool reset)
{
    if (reset)
    {
        m_signal(m_tickNumber, true);
        return;
    }
    for (unsigned tick = 0; tick < count; ++tick)
    {
        m_signal(m_tickNumber++, false);
    }
}

}  // namespace MultimediaPipeline
