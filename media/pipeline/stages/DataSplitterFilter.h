#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/pipeline/stages/FilterOutput.h"
#include "media/pipeline/stages/IDataSplitter.h"
#include "media/pipeline/stages/IFilter.h"

namespace MultimediaPipeline
{

class Clock;

// Cuts every unit its splitter can split into the part count's parts and
// pushes them in order; other units pass unchanged (so do all units while
// no splitter is set). Passes the pacing upstream: the upstream clock ticks
// on the first of every part count of downstream ticks, and a reset tick
// resets it and starts a new group.
//
// Process runs on the pipe in front; OnClockTick on the driving clock's
// thread. Only OnClockTick touches the tick counter.
class DataSplitterFilter : public IFilter, public std::enable_shared_from_this<DataSplitterFilter>
{
public:
    static std::shared_ptr<DataSplitterFilter> Create(std::uint32_t partCount);

    void SetSplitter(const std::shared_ptr<IDataSplitter>& splitter) { m_splitter = splitter; }
    void SetUpstreamClock(const std::shared_ptr<Clock>& clock) { m_upstreamClock = clock; }
    const std::shared_ptr<Clock>& GetUpstreamClock() const { return m_upstreamClock; }
    // Subscribes to the clock that drives this filter, for as long as the
    // filter lives; every call adds a subscription.
    void ConnectClock(const std::shared_ptr<Clock>& downstreamClock);

    void Process(const DataPtr& unit) override;
    void SetOutput(const PipeInputPortPtr& output) override { m_output.Set(output); }
    void Reset() override;

    void OnClockTick(std::uint32_t tickNumber, bool reset);

private:
    explicit DataSplitterFilter(std::uint32_t partCount) : m_partCount(partCount) {}

    std::shared_ptr<Clock> m_upstreamClock;
    std::shared_ptr<IDataSplitter> m_splitter;
    FilterOutput m_output{L"DataSplitterFilter"};
    std::uint32_t m_partCount;
    // Counted on the clock's thread, cleared by a reset on the pipe's.
    std::atomic<std::int32_t> m_tickCounter{0};
};

}  // namespace MultimediaPipeline
