#pragma once

#include <memory>
#include <string>

#include "media/pipeline/stages/IPipe.h"

namespace klhelper
{
class IOStrand;
}

namespace MultimediaPipeline
{

class ThreadPool;

// Fans one stream out to every registered output port; each output sees the
// units in input order. Made on a stream's strand, the pipe hands every unit
// to its outputs in turn right there, without a hand-over (the stages after
// it are a stream's own, light ones); made without, each output gets a
// strand of its own on the pool, so that outputs never wait for each other.
// Only n - 1 clones are made for n outputs: the first output (in
// port-address order) gets the unit itself. A unit that refuses to be cloned
// (none, or an exception, as interleaved frames do) is shared with the later
// outputs too (units are not changed after they were pushed), logged once.
//
// Threads: any thread may push, add and remove; all changes of the outputs
// and every distribution run on the pipe's own strand, so a change takes
// effect in order with the units already pushed; a unit pushed on that
// strand is distributed at once. A unit posted to an output's strand before
// its removal is still delivered. Every posted step holds the pipe; the pool
// must outlive it (the pipe holds it).
class DistributionPipe : public IPipe, public std::enable_shared_from_this<DistributionPipe>
{
public:
    // Runs on `strand` (one of the pool's) or, without one, a strand of its
    // own. Throws klhelper::CException without a pool.
    static std::shared_ptr<DistributionPipe> Create(
        const std::shared_ptr<ThreadPool>& pool,
        std::shared_ptr<klhelper::IOStrand> strand = nullptr);
    ~DistributionPipe() override;

    PipeInputPortPtr GetInputPort() override;
    // Does nothing: a distribution pipe has only registered outputs.
    void SetFilter(const std::shared_ptr<IFilter>& filter) override;
    // The prefix goes in front of "Distribution pipe: " in its log lines.
    void SetLogPrefix(const std::wstring& prefix) override;

    // Adding a port twice keeps one entry (with a new strand of its own when
    // the outputs have their own).
    void AddOutput(const PipeInputPortPtr& port);
    void RemoveOutput(const PipeInputPortPtr& port);

private:
    struct State;

    DistributionPipe(const std::shared_ptr<ThreadPool>& pool,
                     std::shared_ptr<klhelper::IOStrand> strand);
    void Distribute(const DataPtr& unit);
    void Deliver(klhelper::IOStrand& strand, const PipeInputPortPtr& port, const DataPtr& unit);
    void AddOutputInternal(const PipeInputPortPtr& port);
    void RemoveOutputInternal(const PipeInputPortPtr& port);

    const std::shared_ptr<ThreadPool> m_pool;
    std::unique_ptr<State> m_state;
};

}  // namespace MultimediaPipeline
