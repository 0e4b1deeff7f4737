#pragma once

#include <memory>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IFilter.h"

namespace MultimediaPipeline
{

// Makes a filter of a processor: reset units reset the processor and pass
// on, sender-status units pass by it, every other unit goes through it and
// its result, when there is one, to the output.
class DelegatingFilter : public IFilter
{
public:
    explicit DelegatingFilter(std::shared_ptr<IProcessor> processor);

    void Process(const DataPtr& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override;

private:
    FilterOutput m_output{L"DelegatingFilter"};
    std::shared_ptr<IProcessor> m_processor;
};

}  // namespace MultimediaPipeline
