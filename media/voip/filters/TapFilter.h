#pragma once

#include <memory>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/filters/IDataSupplier.h"

namespace MultimediaPipeline
{

// Passes every unit on unchanged after offering each observer a clone of it,
// so observers see a unit before the stages behind the tap and may keep or
// change their copy; all observers share one clone. Without observers
// nothing is cloned; a unit that refuses to be cloned (an interleaved frame)
// passes unobserved, logged once.
//
// Process runs behind the pipe in front, and so do the observers; Connect
// may be called on any thread (the signal has its own mutex). An observer
// must not destroy the tap.
class TapFilter : public IFilter, public IDataSupplier
{
public:
    TapFilter();
    ~TapFilter() override;

    void Process(const DataPtr& unit) override;
    void ProcessOwned(DataPtr&& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override {}

    boost::signals2::connection Connect(const Observer& observer) override;

private:
    struct Observers;

    // The observers' clone of the unit, if there are any.
    void Show(const DataPtr& unit);

    FilterOutput m_output{L"TapFilter"};
    std::unique_ptr<Observers> m_observers;
};

}  // namespace MultimediaPipeline
