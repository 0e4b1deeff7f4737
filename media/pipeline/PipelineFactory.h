#pragma once

#include <memory>

#include "core/io/IOStrand.h"

namespace MultimediaPipeline
{
class Clock;
class DistributionPipe;
class FusionPipe;
class IPipe;
class ShuttingPipe;
class ThreadPool;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

// The one source of pipes, strands and clocks of the audio code: binds them
// to one thread pool and decides once whether ordinary pipes hand units over
// on a strand or in the pushing thread. Read-only after construction; any
// thread may use it.
class PipelineFactory
{
public:
    PipelineFactory(std::shared_ptr<MultimediaPipeline::ThreadPool> pool, bool synchronous);

    // A strand pipe on the pool when asynchronous, else a synchronous pipe.
    std::shared_ptr<MultimediaPipeline::IPipe> CreatePipe() const;
    // A pipe whose filter runs on `strand` (one of this factory's), in both
    // modes: the filter's owner serialises its own calls with its units
    // there. A synchronous pipe without a pool or a strand.
    std::shared_ptr<MultimediaPipeline::IPipe> CreatePipe(
        const std::shared_ptr<klhelper::IOStrand>& strand) const;
    std::shared_ptr<MultimediaPipeline::IPipe> CreateSynchronousPipe() const;
    // Asynchronous in both modes.
    std::shared_ptr<MultimediaPipeline::FusionPipe> CreateFusionPipe() const;
    // Both run on the pool in either mode; they throw klhelper::CException
    // without a pool.
    std::shared_ptr<MultimediaPipeline::ShuttingPipe> CreateShuttingPipe() const;
    std::shared_ptr<MultimediaPipeline::DistributionPipe> CreateDistributionPipe() const;
    // Null without a pool.
    std::unique_ptr<klhelper::IOStrand> CreateStrand() const;
    // Posts its ticks to a strand of its own when asynchronous.
    std::shared_ptr<MultimediaPipeline::Clock> CreateClock() const;

    bool IsAsync() const { return m_async; }

private:
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    bool m_async;
};

}  // namespace klmultimedia
