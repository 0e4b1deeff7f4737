#pragma once

#include <atomic>
#include <memory>

#include "core/io/BurstInbox.h"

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
//
// Units wait in a list that pushes add to without a lock; the push that
// finds it empty posts one drain to the strand (counted as the pool's work),
// which takes every unit pushed until it runs: a burst of units costs one
// post and one wake, not one each. A push from a handler of the pool wakes
// no thread at all: its drain follows that handler on the same thread. The
// drain hands the list's nodes back for later pushes, so a steady stream of
// units allocates none. A change of the filter waits in the same list, so
// that the units before it go to the filter they were pushed to; the filter
// is held (and let go) on the strand.
//
// A drain's filter that pushes into the next pipe (on the same thread, as
// every stage of a chain does) has its units gathered and put on that
// pipe's list together when the drain ends, when it pushes into another
// pipe or after kMostGathered: one atomic operation for them, not one each.
// That pipe's drain, deferred behind this one, could not have run earlier
// on this thread; a thread of the pool that waits for work sees the units
// only then, which a burst's gathering bounds.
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
    // A unit, or a change of the filter.
    struct Waiting
    {
        std::shared_ptr<IFilter> filter;
        DataPtr unit;
        bool setsFilter;
    };
    using Inbox = klhelper::BurstInbox<Waiting>;

    // This thread's drains, and the units they pushed into one pipe that
    // are not on its list yet, newest first.
    struct Gathering
    {
        int drains = 0;
        std::shared_ptr<AsynchronousPipe> pipe;
        Inbox::Node* newest = nullptr;
        Inbox::Node* oldest = nullptr;
        int count = 0;
    };
    static constexpr int kMostGathered = 64;
    static Gathering& ThisThreadsGathering();
    // Puts the gathered units on their pipe's list.
    static void PushGathered(Gathering& gathering);

    AsynchronousPipe(const std::shared_ptr<ThreadPool>& pool,
                     std::shared_ptr<klhelper::IOStrand> strand);
    void Receive(DataPtr&& unit);
    // Puts it on the list, or gathers it on a draining thread; the first on
    // an empty list posts a drain.
    void Add(Waiting waiting);
    void DeferDrain();
    // On the strand: the units waiting now, in push order.
    void Drain();

    std::shared_ptr<ThreadPool> m_pool;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    // Whether the last filter set is one: a push without one is dropped.
    std::atomic<bool> m_hasFilter{false};
    Inbox m_waiting;
    // Strand only: the filter of the units being drained.
    std::shared_ptr<IFilter> m_filter;
    // Strand only: the units a drain took and has not given to their filter
    // yet, oldest first.
    Inbox::Node* m_carried = nullptr;
};

}  // namespace MultimediaPipeline
