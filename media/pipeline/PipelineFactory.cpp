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

std::shared_ptr<MultimediaPipeline::FusionPipe> PipelineFactory::CreateFusionPipe() const
{
    return MultimediaPipeline::FusionPipe::Create(*this);
}

std::shared_ptr<MultimediaPipeline::ShuttingPipe> PipelineFactory::CreateShuttingPipe() const
{
    return MultimediaPipeline::ShuttingPipe::Create(m_pool);
}

std::shared_ptr<MultimediaPipeline::DistributionPipe> PipelineFactory::CreateDistributionPipe()
    const
{
    return MultimediaPipeline::DistributionPipe::Create(m_pool);
}

std::unique_ptr<klhelper::IOStrand> PipelineFactory::CreateStrand() const
{
    if (!m_pool)
    {
        return nullptr;
    }
    return std::make_unique<klhelper::IOStrand>(*m_pool->GetIoService());
}

std::shared_ptr<MultimediaPipeline::Clock> PipelineFactory::CreateClock() const
{
    return std::make_shared<MultimediaPipeline::Clock>(m_pool, CreateStrand(), m_async);
}

}  // namespace klmultimedia
