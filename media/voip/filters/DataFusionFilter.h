#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IDataSplitter.h"
#include "media/pipeline/stages/IFilter.h"

namespace MultimediaPipeline
{

// Collects the units its merger takes until it holds the fusion size, then
// hands them as one bundle to the merger and pushes the result. A sender
// status saying that the sender stopped first flushes what was collected, so
// the last words of a talk spurt are not held back until the next one. Units
// the merger does not take pass at once, overtaking the collected ones.
//
// Process and Reset run behind the pipe in front, one at a time.
class DataFusionFilter : public IFilter
{
public:
    DataFusionFilter(std::unique_ptr<IDataMerger> merger, std::uint32_t fusionSize);

    void Process(const DataPtr& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    // Drops the collected units without merging them.
    void Reset() override { m_collected.clear(); }

private:
    // The collected units, in arrival order and with the first one's time
    // stamp, through the merger; nothing when none were collected.
    void Flush();

    std::uint32_t m_fusionSize;
    FilterOutput m_output{L"DataFusionFilter"};
    std::unique_ptr<IDataMerger> m_merger;
    std::vector<DataPtr> m_collected;
};

}  // namespace MultimediaPipeline
