#include "media/pipeline/stages/SynchronousPipe.h"

namespace MultimediaPipeline
{

std::shared_ptr<SynchronousPipe> SynchronousPipe::Create()
{
    return std::shared_ptr<SynchronousPipe>(new SynchronousPipe);
}

PipeInputPortPtr SynchronousPipe::GetInputPort()
{
    auto self = shared_from_this();
    return std::make_shared<PipeInputPort>([self](const DataPtr& unit) { self->Receive(unit); });
}

void SynchronousPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    std::atomic_store(&m_filter, filter);
}

void SynchronousPipe::Receive(const DataPtr& unit)
{
    if (const auto filter = std::atomic_load(&m_filter))
    {
        filter->Process(unit);
    }
}

}  // namespace MultimediaPipeline
