#include "media/pipeline/stages/AsynchronousPipe.h"

#include <utility>

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "media/pipeline/threads/ThreadPool.h"

namespace MultimediaPipeline
{

std::shared_ptr<AsynchronousPipe> AsynchronousPipe::Create(const std::shared_ptr<ThreadPool>& pool)
{
    if (!pool)
    {
        throw klhelper::CException("AsynchronousPipe: no thread pool");
    }
    return std::shared_ptr<AsynchronousPipe>(
        new AsynchronousPipe(pool, std::make_shared<klhelper::IOStrand>(*pool->GetIoService())));
}

std::shared_ptr<AsynchronousPipe> AsynchronousPipe::Create(
    const std::shared_ptr<ThreadPool>& pool, std::shared_ptr<klhelper::IOStrand> strand)
{
    if (!pool || !strand)
    {
        throw klhelper::CException("AsynchronousPipe: no thread pool or no strand");
    }
    return std::shared_ptr<AsynchronousPipe>(new AsynchronousPipe(pool, std::move(strand)));
}

AsynchronousPipe::AsynchronousPipe(const std::shared_ptr<ThreadPool>& pool,
                                   std::shared_ptr<klhelper::IOStrand> strand)
    : m_pool(pool), m_strand(std::move(strand))
{
}

AsynchronousPipe::~AsynchronousPipe()
{
    // Units a drain took and could not give (its filter threw, and the pool
    // stopped before the next drain).
    Inbox::Delete(m_carried);
}

PipeInputPortPtr AsynchronousPipe::GetInputPort()
{
    auto self = shared_from_this();
    return std::make_shared<PipeInputPort>(
        [self](const DataPtr& unit) { self->Receive(DataPtr(unit)); },
        [self](DataPtr&& unit) { self->Receive(std::move(unit)); });
}

void AsynchronousPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    // The change takes its place among the units: the ones pushed before it
    // still go to the filter they were pushed to. On the list before the
    // flag changes (never gathered), so that a push that finds the new
    // filter set lies behind it.
    Gathering& gathering = ThisThreadsGathering();
    if (gathering.pipe.get() == this)
    {
        PushGathered(gathering);
    }
    if (m_waiting.Push(Waiting{filter, nullptr, true}))
    {
        DeferDrain();
    }
    m_hasFilter.store(filter != nullptr, std::memory_order_release);
}

void AsynchronousPipe::Receive(DataPtr&& unit)
{
    if (!m_hasFilter.load(std::memory_order_acquire))
    {
        return;
    }
    Add(Waiting{nullptr, std::move(unit), false});
}

AsynchronousPipe::Gathering& AsynchronousPipe::ThisThreadsGathering()
{
    thread_local Gathering gathering;
    return gathering;
}

void AsynchronousPipe::PushGathered(Gathering& gathering)
{
    if (gathering.newest != nullptr &&
        gathering.pipe->m_waiting.PushChain(std::exchange(gathering.newest, nullptr),
                                            gathering.oldest))
    {
        gathering.pipe->DeferDrain();
    }
    gathering.count = 0;
}

void AsynchronousPipe::Add(Waiting waiting)
{
    Gathering& gathering = ThisThreadsGathering();
    if (gathering.drains == 0)
    {
        if (m_waiting.Push(std::move(waiting)))
        {
            DeferDrain();
        }
        return;
    }
    if (gathering.pipe.get() != this)
    {
        PushGathered(gathering);
        gathering.pipe = shared_from_this();
    }
    gathering.newest = m_waiting.MakeNode(std::move(waiting), gathering.newest);
    if (gathering.count++ == 0)
    {
        gathering.oldest = gathering.newest;
    }
    if (gathering.count == kMostGathered)
    {
        PushGathered(gathering);
    }
}

void AsynchronousPipe::DeferDrain()
{
    // The drain keeps the pipe until it ran. Pushed by the stage before on
    // a thread of the pool, it runs on that thread after that stage's
    // handler: handing a unit on wakes no other thread.
    m_strand->Defer([self = shared_from_this(), work = m_pool->BeginWork()] { self->Drain(); });
}

void AsynchronousPipe::Drain()
{
    // Units a drain before left (its filter threw) are older than any on
    // the list: the list waits for the next drain.
    if (m_carried == nullptr)
    {
        m_carried = m_waiting.TakeOldestFirst();
    }
    Gathering& gathering = ThisThreadsGathering();
    ++gathering.drains;
    // A filter that throws ends this drain as it ended its own handler
    // before (the pool's thread logs it); what it pushed goes on, and the
    // units after it get a drain of their own.
    struct CarryOn
    {
        AsynchronousPipe& pipe;
        Gathering& gathering;
        ~CarryOn()
        {
            --gathering.drains;
            PushGathered(gathering);
            gathering.pipe.reset();
            pipe.m_waiting.HandBack();
            if (pipe.m_carried != nullptr)
            {
                pipe.DeferDrain();
            }
        }
    } carryOn{*this, gathering};
    while (m_carried != nullptr)
    {
        std::unique_ptr<Inbox::Node> node(std::exchange(m_carried, m_carried->next));
        Waiting& waiting = node->value;
        if (waiting.setsFilter)
        {
            m_filter = std::move(waiting.filter);
        }
        else if (m_filter)
        {
            // The node lets go of the unit: a filter that passes it on
            // takes it over.
            m_filter->ProcessOwned(std::move(waiting.unit));
        }
        // The node carries a later push instead of being freed here and
        // allocated again there.
        m_waiting.Recycle(node.release());
    }
}

}  // namespace MultimediaPipeline
