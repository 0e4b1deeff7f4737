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
    // Asynchronous in both modes; on the stream's strand when `onStreamStrand`
    // and the factory is asynchronous.
    std::shared_ptr<MultimediaPipeline::FusionPipe> CreateFusionPipe(
        bool onStreamStrand = false) const;
    // Both run on the pool in either mode, on `strand` (one of this
    // factory's) or a strand of their own; they throw klhelper::CException
    // without a pool.
    std::shared_ptr<MultimediaPipeline::ShuttingPipe> CreateShuttingPipe(
        std::shared_ptr<klhelper::IOStrand> strand = nullptr) const;
    std::shared_ptr<MultimediaPipeline::DistributionPipe> CreateDistributionPipe(
        std::shared_ptr<klhelper::IOStrand> strand = nullptr) const;
    // Null without a pool.
    std::unique_ptr<klhelper::IOStrand> CreateStrand() const;
    // The strand of the one stream this factory's stages carry, made with
    // the factory: consecutive stages that nothing needs apart run on it one
    // after the other, without a hand-over between them. Null when the
    // factory is synchronous or has no pool.
    const std::shared_ptr<klhelper::IOStrand>& StreamStrand() const { return m_streamStrand; }
    // Posts its ticks to a strand of its own when asynchronous, or to the
    // stream's strand when `onStreamStrand`.
    std::shared_ptr<MultimediaPipeline::Clock> CreateClock(bool onStreamStrand = false) const;
    // A pipe into the stream's strand when asynchronous (a hand-over from
    // another thread onto it), else a synchronous pipe.
    std::shared_ptr<MultimediaPipeline::IPipe> CreateStreamPipe() const;

    bool IsAsync() const { return m_async; }

private:
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    bool m_async;
    std::shared_ptr<klhelper::IOStrand> m_streamStrand;
};

}  // namespace klmultimedia
