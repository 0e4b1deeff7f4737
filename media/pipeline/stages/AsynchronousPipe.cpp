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
    return std::make_shared<PipeInputPort>([self](const DataPtr& unit) { self->Receive(unit); });
}

void AsynchronousPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    // The change takes its place among the units: the ones pushed before it
    // still go to the filter they were pushed to. Pushed before the flag
    // changes, so that a push that finds the new filter set lies behind it.
    Add(Waiting{filter, nullptr, true});
    m_hasFilter.store(filter != nullptr, std::memory_order_release);
}

void AsynchronousPipe::Receive(const DataPtr& unit)
{
    if (!m_hasFilter.load(std::memory_order_acquire))
    {
        return;
    }
    Add(Waiting{nullptr, unit, false});
}

void AsynchronousPipe::Add(Waiting waiting)
{
    if (m_waiting.Push(std::move(waiting)))
    {
        // The drain keeps the pipe until it ran. Pushed by the stage before
        // on a thread of the pool, it runs on that thread after that stage's
        // handler: handing a unit on wakes no other thread.
        m_strand->Defer([self = shared_from_this(), work = m_pool->BeginWork()] { self->Drain(); });
    }
}

void AsynchronousPipe::Drain()
{
    Inbox::Node* oldestFirst = m_waiting.TakeOldestFirst();
    // Units left by a filter that threw come first.
    if (m_carried != nullptr)
    {
        Inbox::Node* tail = m_carried;
        while (tail->next != nullptr)
        {
            tail = tail->next;
        }
        tail->next = oldestFirst;
        oldestFirst = m_carried;
    }
    m_carried = oldestFirst;
    // A filter that throws ends this drain as it ended its own handler
    // before (the pool's thread logs it); the units after it get a drain of
    // their own.
    struct CarryOn
    {
        AsynchronousPipe& pipe;
        ~CarryOn()
        {
            pipe.m_waiting.HandBack();
            if (pipe.m_carried != nullptr)
            {
                pipe.m_strand->Post([self = pipe.shared_from_this(),
                                     work = pipe.m_pool->BeginWork()] { self->Drain(); });
            }
        }
    } carryOn{*this};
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
            m_filter->Process(waiting.unit);
        }
        // The node carries a later push instead of being freed here and
        // allocated again there.
        m_waiting.Recycle(node.release());
    }
}

}  // namespace MultimediaPipeline
