#pragma once

#include <cstdint>
#include <memory>

#include <boost/signals2/signal.hpp>

// Complete, not declared: every caller of the constructor destroys a strand
// pointer (often a null one) of its own.
#include "core/io/IOStrand.h"

namespace MultimediaPipeline
{

class ThreadPool;

// Paces a pipeline from its end: the playback side ticks it once per frame
// it needs, and stages that change the frame size drive clocks of their own
// from its ticks. Slots get (tick number, reset flag); tick numbers count up
// from 0 across ordinary ticks, and a reset tick carries the next number
// without using it up.
//
// A synchronous clock emits in the thread that ticks it. An asynchronous one
// posts each emission to its strand (and then must be owned by a shared
// pointer), and does nothing without a pool.
class Clock : public std::enable_shared_from_this<Clock>
{
public:
    using Signal = boost::signals2::signal<void(std::uint32_t, bool)>;
    using Slot = Signal::slot_type;

    Clock(std::shared_ptr<ThreadPool> pool, std::shared_ptr<klhelper::IOStrand> strand, bool async);
    ~Clock();
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    boost::signals2::connection Connect(const Slot& slot);
    // `count` ordinary ticks (none for 0).
    void Tick(unsigned count);
    // One tick with the reset flag.
    void Reset();

private:
    void Emit(unsigned count, bool reset);
    void EmitOrPost(unsigned count, bool reset);

    std::shared_ptr<ThreadPool> m_pool;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    bool m_async;
    // Touched only by emissions, which are serialised (the caller's thread,
    // or the strand).
    std::uint32_t m_tickNumber = 0;
    Signal m_signal;
};

}  // namespace MultimediaPipeline
