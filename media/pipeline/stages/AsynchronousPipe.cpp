#include "media/pipeline/stages/AsynchronousPipe.h"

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

AsynchronousPipe::~AsynchronousPipe() = default;

PipeInputPortPtr AsynchronousPipe::GetInputPort()
{
    auto self = shared_from_this();
    return std::make_shared<PipeInputPort>([self](const DataPtr& unit) { self->Receive(unit); });
}

void AsynchronousPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    std::atomic_store(&m_filter, filter);
}

void AsynchronousPipe::Receive(const DataPtr& unit)
{
    auto filter = std::atomic_load(&m_filter);
    if (!filter)
    {
        return;
    }
    m_strand->Post([filter, unit, work = m_pool->BeginWork()] { filter->Process(unit); });
}

}  // namespace MultimediaPipeline
