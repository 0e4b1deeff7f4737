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

// Hands every unit to its filter on a strand of the pool: the push returns
// at once, never running the filter inline (not even on a pool thread), and
// the filter sees the units one at a time in push order. A unit pushed
// while no filter is set is dropped; a replaced filter still receives the
// units posted to it before. Holds the pool, so the pool outlives the pipe.
class AsynchronousPipe : public IPipe, public std::enable_shared_from_this<AsynchronousPipe>
{
public:
    // Throws klhelper::CException without a pool.
    static std::shared_ptr<AsynchronousPipe> Create(const std::shared_ptr<ThreadPool>& pool);
    // Runs the filter on `strand`, a strand of the pool that the filter's
    // owner serialises its own calls of the filter with. Throws
    // klhelper::CException without a pool or a strand.
    static std::shared_ptr<AsynchronousPipe> Create(const std::shared_ptr<ThreadPool>& pool,
                                                    std::shared_ptr<klhelper::IOStrand> strand);
    ~AsynchronousPipe() override;

    PipeInputPortPtr GetInputPort() override;
    void SetFilter(const std::shared_ptr<IFilter>& filter) override;

private:
    AsynchronousPipe(const std::shared_ptr<ThreadPool>& pool,
                     std::shared_ptr<klhelper::IOStrand> strand);
    void Receive(const DataPtr& unit);

    std::shared_ptr<ThreadPool> m_pool;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    std::shared_ptr<IFilter> m_filter;
};

}  // namespace MultimediaPipeline
