#pragma once

#include <memory>

#include "media/pipeline/stages/IPipe.h"

namespace MultimediaPipeline
{

// Runs its filter at once in the thread that pushes, adding no thread and no
// lock: two threads pushing at once run the filter concurrently. A unit
// pushed while no filter is set is dropped.
class SynchronousPipe : public IPipe, public std::enable_shared_from_this<SynchronousPipe>
{
public:
    static std::shared_ptr<SynchronousPipe> Create();

    PipeInputPortPtr GetInputPort() override;
    void SetFilter(const std::shared_ptr<IFilter>& filter) override;

private:
    SynchronousPipe() = default;
    void Receive(const DataPtr& unit);

    std::shared_ptr<IFilter> m_filter;
};

}  // namespace MultimediaPipeline
