#pragma once

#include <memory>

#include "media/pipeline/stages/IPipe.h"

namespace klhelper
{
class IOStrand;
}

namespace MultimediaPipeline
{

class ThreadPool;

// A gate in a stream: while shut it drops every unit, while open it hands
// each one to its filter. It remembers the last sender status that passed
// its input, so that opening while the voice is active announces active
// voice downstream (a status 1) before the next frame, and shutting while
// the voice is active announces its end (a status 0); while shut, status
// changes are only recorded. Made shut.
//
// Threads: any thread may push and call SetShut; both run on the pipe's
// strand, in call order. A unit pushed on that strand (a stage before on the
// same strand) goes through at once, without a hand-over. The filter is set
// while wiring, before units flow. A port holds only a weak reference: a
// unit pushed after the pipe has gone is dropped.
class ShuttingPipe : public IPipe, public std::enable_shared_from_this<ShuttingPipe>
{
public:
    // Runs on `strand` (one of the pool's) or, without one, a strand of its
    // own. Throws klhelper::CException without a pool.
    static std::shared_ptr<ShuttingPipe> Create(
        const std::shared_ptr<ThreadPool>& pool,
        std::shared_ptr<klhelper::IOStrand> strand = nullptr);
    ~ShuttingPipe() override;

    PipeInputPortPtr GetInputPort() override;
    void SetFilter(const std::shared_ptr<IFilter>& filter) override;
    // The pipe's lines carry no prefix.
    void SetLogPrefix(const std::wstring&) override {}

    void SetShut(bool shut);

private:
    struct State;

    ShuttingPipe(const std::shared_ptr<ThreadPool>& pool,
                 std::shared_ptr<klhelper::IOStrand> strand);
    void Process(const DataPtr& unit);
    void SetShutInternal(bool shut);

    const std::shared_ptr<ThreadPool> m_pool;
    const std::unique_ptr<State> m_state;
};

}  // namespace MultimediaPipeline
