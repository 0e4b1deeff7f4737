#pragma once

#include <atomic>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IFilter.h"

namespace MultimediaPipeline
{

// Hands every unit, unchanged, to another pipe's input; on its way it notes
// the status of the sender-status units it passes.
//
// Threads: Process behind the pipe in front; the output is set while wiring.
class ForwardingFilter : public IFilter
{
public:
    void Process(const DataPtr& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override {}

    // The status of the last sender-status unit that passed; false before.
    bool IsSenderActive() const { return m_senderActive.load(); }

private:
    void Inspect(const DataPtr& unit);

    FilterOutput m_output{L"ForwardingFilter"};
    std::atomic<bool> m_senderActive{false};
};

}  // namespace MultimediaPipeline
