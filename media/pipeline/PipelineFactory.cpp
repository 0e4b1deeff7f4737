#include "media/pipeline/PipelineFactory.h"

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/stages/AsynchronousPipe.h"
#include "media/pipeline/stages/DistributionPipe.h"
#include "media/pipeline/stages/FusionPipe.h"
#include "media/pipeline/stages/ShuttingPipe.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/threads/ThreadPool.h"

namespace klmultimedia
{

PipelineFactory::PipelineFactory(std::shared_ptr<MultimediaPipeline::ThreadPool> pool,
                                 bool synchronous)
    : m_pool(std::move(pool)), m_async(!synchronous)
{
    if (m_async)
    {
        m_streamStrand = CreateStrand();
    }
    klhelper::Log(
        klhelper::LogFormat(L"VoIP: using pipeline factory async = %1%") % (m_async ? 1 : 0),
        klhelper::LogLevelInfo);
}

std::shared_ptr<MultimediaPipeline::IPipe> PipelineFactory::CreatePipe() const
{
    if (m_async)
    {
        return MultimediaPipeline::AsynchronousPipe::Create(m_pool);
    }
    return MultimediaPipeline::SynchronousPipe::Create();
}

std::shared_ptr<MultimediaPipeline::IPipe> PipelineFactory::CreatePipe(
    const std::shared_ptr<klhelper::IOStrand>& strand) const
{
    if (m_pool && strand)
    {
        return MultimediaPipeline::AsynchronousPipe::Create(m_pool, strand);
    }
    return MultimediaPipeline::SynchronousPipe::Create();
}

std::shared_ptr<MultimediaPipeline::IPipe> PipelineFactory::CreateSynchronousPipe() const
{
    return MultimediaPipeline::SynchronousPipe::Create();
}

std::shared_ptr<MultimediaPipeline::FusionPipe> PipelineFactory::CreateFusionPipe(
    bool onStreamStrand) const
{
    return MultimediaPipeline::FusionPipe::Create(*this, onStreamStrand ? m_streamStrand : nullptr);
}

std::shared_ptr<MultimediaPipeline::ShuttingPipe> PipelineFactory::CreateShuttingPipe(
    std::shared_ptr<klhelper::IOStrand> strand) const
{
    return MultimediaPipeline::ShuttingPipe::Create(m_pool, std::move(strand));
}

std::shared_ptr<MultimediaPipeline::DistributionPipe> PipelineFactory::CreateDistributionPipe(
    std::shared_ptr<klhelper::IOStrand> strand) const
{
    return MultimediaPipeline::DistributionPipe::Create(m_pool, std::move(strand));
}

std::unique_ptr<klhelper::IOStrand> PipelineFactory::CreateStrand() const
{
    if (!m_pool)
    {
        return nullptr;
    }
    return std::make_unique<klhelper::IOStrand>(*m_pool->GetIoService());
}

std::shared_ptr<MultimediaPipeline::Clock> PipelineFactory::CreateClock(bool onStreamStrand) const
{
    std::shared_ptr<klhelper::IOStrand> strand;
    if (onStreamStrand && m_streamStrand)
    {
        strand = m_streamStrand;
    }
    else
    {
        strand = CreateStrand();
    }
    return std::make_shared<MultimediaPipeline::Clock>(m_pool, std::move(strand), m_async);
}

std::shared_ptr<MultimediaPipeline::IPipe> PipelineFactory::CreateStreamPipe() const
{
    return CreatePipe(m_streamStrand);
}

}  // namespace klmultimedia
