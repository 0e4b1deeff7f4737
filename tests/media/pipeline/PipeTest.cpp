/*
 * Covers how units get from a port to a filter: synchronously in the pushing thread, or
 * asynchronously through a strand on a thread pool. Numbered units go in, and recording filters
 * show which arrived, in what order, on which threads and whether two calls overlapped. Further
 * tests deal with replacing a filter while units are pending, filters that throw, the lifetime of
 * a chain, the number of owners a unit has, the filter that puts a processor between input and
 * output, and the moment a pool counts as idle. Asynchronous results are waited for, while
 * synchronous ones are read straight after the push.
 */
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "media/pipeline/stages/AsynchronousPipe.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/ForwardingFilter.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/filters/TapFilter.h"
#include "tests/media/pipeline/RecordingFilter.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"

namespace
{

using namespace MultimediaPipeline;
using kltest::RecordingFilter;

// Only the sequence number matters to these tests. An end of stream serves as the carrier because
// DelegatingFilter hands it to its processor, unlike a reset or a sender status, so it can also
// stand for media there.
DataPtr Numbered(int number)
{
    auto unit = std::make_shared<ControlDataEndOfStream>();
    unit->SetSequenceNumber(number);
    return unit;
}

std::vector<int> Numbers(const std::vector<DataPtr>& units)
{
    std::vector<int> numbers;
    for (const auto& unit : units)
    {
        numbers.push_back(unit->GetSequenceNumber());
    }
    return numbers;
}

TEST(SynchronousPipeTest, RunsTheFilterInThePushingThreadThroughEveryPort)
{
    auto pipe = SynchronousPipe::Create();
    auto first = pipe->GetInputPort();
    first->Push(Numbered(1));  // no filter yet: dropped
    auto filter = std::make_shared<RecordingFilter>();
    pipe->SetFilter(filter);
    auto second = pipe->GetInputPort();
    // Each call gives a port of its own, but both lead to the same filter, including the one
    // obtained before the filter was set.
    EXPECT_NE(first, second);
    first->Push(Numbered(2));
    second->Push(Numbered(3));
    // No waiting is needed: Push returns only after the filter has run.
    EXPECT_EQ(Numbers(filter->Units()), (std::vector<int>{2, 3}));
    for (const auto& thread : filter->Threads())
    {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(AsynchronousPipeTest, DeliversInPushOrderOneAtATimeOnAPoolThread)
{
    auto pool = ThreadPool::Create(3, L"Pipe");
    auto pipe = AsynchronousPipe::Create(pool);
    auto port = pipe->GetInputPort();
    port->Push(Numbered(-1));  // no filter yet: dropped
    auto filter = std::make_shared<RecordingFilter>();
    // The delay keeps the filter busy while more units arrive. With three pool threads available,
    // a missing serialisation would then show as an overlap.
    filter->SetDelay(std::chrono::microseconds(200));
    pipe->SetFilter(filter);
    std::vector<int> expected;
    for (int number = 0; number < 50; ++number)
    {
        port->Push(Numbered(number));
        expected.push_back(number);
    }
    // Number -1 is absent from the expected list, because the filter set later must not receive
    // what was pushed before it.
    EXPECT_EQ(Numbers(filter->WaitForUnits(50)), expected);
    EXPECT_FALSE(filter->Overlapped());
    for (const auto& thread : filter->Threads())
    {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

// A filter whose owner posts its own calls to a strand gets its units on
// that strand: the owner's work and the units never overlap.
TEST(AsynchronousPipeTest, OnASharedStrandUnitsAndTheOwnersWorkTakeTurns)
{
    auto pool = ThreadPool::Create(3, L"Pipe");
    // The strand runs on the pool's own service, so the pipe's deliveries and the work posted
    // below compete for the same threads and only the strand keeps them apart.
    auto strand = std::make_shared<klhelper::IOStrand>(*pool->GetIoService());
    auto pipe = AsynchronousPipe::Create(pool, strand);
    auto filter = std::make_shared<RecordingFilter>();
    filter->SetDelay(std::chrono::microseconds(200));
    pipe->SetFilter(filter);
    auto port = pipe->GetInputPort();
    // Atomic because it is incremented on pool threads and read by the test thread.
    std::atomic<int> onStrand{0};
    std::vector<int> expected;
    for (int number = 0; number < 40; ++number)
    {
        port->Push(Numbered(number));
        expected.push_back(number);
        // Stands for the owner's setter: it would see a unit half done.
        strand->Post(
            [&onStrand, strand, filter, number]
            {
                // The count goes up before Process records the unit. Once all 80 units have been
                // seen, every increment has therefore happened and the final comparison with 40
                // needs no further wait.
                if (strand->RunningInThisThread())
                    ++onStrand;
                filter->Process(Numbered(1000 + number));
            });
    }
    const auto units = filter->WaitForUnits(80);
    // Numbers from 1000 up come from the owner's posted calls. They are filtered out, since the
    // order checked is that of the pushed units among themselves, not how the two sorts
    // interleave.
    std::vector<int> pushed;
    for (const int number : Numbers(units))
        if (number < 1000)
            pushed.push_back(number);
    EXPECT_EQ(pushed, expected);
    EXPECT_FALSE(filter->Overlapped());
    EXPECT_EQ(onStrand, 40);
    // The overload taking a strand refuses null instead of falling back to a strand of its own.
    EXPECT_THROW(AsynchronousPipe::Create(pool, nullptr), klhelper::CException);
}

// Pushes from several threads at once, in bursts that each take one drain:
// every unit arrives once, each thread's in its own order, the filter never
// entered twice at a time.
TEST(AsynchronousPipeTest, UnitsPushedFromManyThreadsAllArriveEachThreadsInOrder)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    auto pool = ThreadPool::Create(3, L"Pipe");
    auto pipe = AsynchronousPipe::Create(pool);
    auto filter = std::make_shared<RecordingFilter>();
    pipe->SetFilter(filter);
    auto port = pipe->GetInputPort();
    std::vector<std::thread> pushers;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        // The thread number is captured by value because the loop variable moves on while the
        // thread runs. The port can be captured by reference, as all pushers are joined before it
        // goes out of scope.
        pushers.emplace_back(
            [&port, thread]
            {
                for (int number = 0; number < kPerThread; ++number)
                {
                    port->Push(Numbered(thread * kPerThread + number));
                }
            });
    }
    for (auto& pusher : pushers)
    {
        pusher.join();
    }
    const auto numbers = Numbers(filter->WaitForUnits(kThreads * kPerThread));
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kThreads * kPerThread));
    // Holds the next number expected from each thread, starting at 0, 2000, 4000 and 6000.
    std::vector<int> next(kThreads);
    for (int thread = 0; thread < kThreads; ++thread)
    {
        next[thread] = thread * kPerThread;
    }
    for (const int number : numbers)
    {
        // Dividing recovers the pushing thread: 4001 / 2000 is 2, and 4001 is that thread's second
        // unit. A lost, repeated or reordered unit breaks the match with next, while units of
        // different threads may mix freely.
        const int thread = number / kPerThread;
        ASSERT_EQ(number, next[thread]) << "thread " << thread;
        ++next[thread];
    }
    EXPECT_FALSE(filter->Overlapped());
    EXPECT_TRUE(pool->WaitUntilIdle(std::chrono::seconds(10)));
}

// A filter that throws at one unit loses that unit alone: the units pushed
// with it in one burst still arrive, in order, and the pool goes on.
TEST(AsynchronousPipeTest, AFilterThatThrowsLosesOnlyItsOwnUnit)
{
    class ThrowingAtThree : public RecordingFilter
    {
    public:
        void Process(const DataPtr& unit) override
        {
            // It throws before the base class records the unit, so number 3 has to be missing from
            // the result.
            if (unit->GetSequenceNumber() == 3)
            {
                throw std::runtime_error("unit three");
            }
            RecordingFilter::Process(unit);
        }
    };
    kltest::LogFileCapture log;
    auto pool = ThreadPool::Create(1, L"Pipe");
    auto pipe = AsynchronousPipe::Create(pool);
    auto filter = std::make_shared<ThrowingAtThree>();
    pipe->SetFilter(filter);
    auto port = pipe->GetInputPort();
    // The pool's one thread is held, so that the units wait as one burst.
    std::atomic<bool> release{false};
    // The holder is a separate strand: it occupies the only pool thread without taking a place in
    // the pipe's own queue.
    klhelper::IOStrand holder(*pool->GetIoService());
    holder.Post(
        [&release]
        {
            while (!release)
            {
                std::this_thread::yield();
            }
        });
    for (int number = 0; number < 8; ++number)
    {
        port->Push(Numbered(number));
    }
    // Released only after the last push, so that all eight units are pending when the pipe gets to
    // run. Were the thread free earlier, units could be delivered singly and the case of a throw
    // inside a burst might not occur.
    release = true;
    EXPECT_EQ(Numbers(filter->WaitForUnits(7)), (std::vector<int>{0, 1, 2, 4, 5, 6, 7}));
    EXPECT_TRUE(pool->WaitUntilIdle(std::chrono::seconds(10)));
}

TEST(AsynchronousPipeTest, AReplacedFilterStillGetsWhatWasPostedToIt)
{
    auto pool = ThreadPool::Create(1, L"Pipe");
    auto pipe = AsynchronousPipe::Create(pool);
    auto port = pipe->GetInputPort();
    auto before = std::make_shared<RecordingFilter>();
    // At 5 ms per unit, the first two units are normally still pending when the filter is
    // replaced, which is the situation under test.
    before->SetDelay(std::chrono::milliseconds(5));
    auto after = std::make_shared<RecordingFilter>();
    pipe->SetFilter(before);
    port->Push(Numbered(1));
    port->Push(Numbered(2));
    // The change takes its place behind the units already pushed, so 1 and 2 go to the old filter
    // and only 3 reaches the new one.
    pipe->SetFilter(after);
    port->Push(Numbered(3));
    EXPECT_EQ(Numbers(before->WaitForUnits(2)), (std::vector<int>{1, 2}));
    EXPECT_EQ(Numbers(after->WaitForUnits(1)), (std::vector<int>{3}));
}

// Passes every unit on.
class PassingFilter : public IFilter
{
public:
    void Process(const DataPtr& unit) override { m_output->Push(unit); }
    void SetOutput(const PipeInputPortPtr& output) override { m_output = output; }
    void Reset() override {}

private:
    PipeInputPortPtr m_output;
};

TEST(AsynchronousPipeTest, AChainHoldsItselfUntilItsPortGoesAndThenLetsGo)
{
    auto pool = ThreadPool::Create(2, L"Chain");
    auto sink = std::make_shared<RecordingFilter>();
    PipeInputPortPtr port;
    std::weak_ptr<IPipe> firstPipe;
    std::weak_ptr<IFilter> middle;
    {
        // The block lets go of the pipes and the passing filter at its end. After that the test
        // holds only the first port and the sink, and the weak pointers watch the rest without
        // keeping it alive.
        auto first = AsynchronousPipe::Create(pool);
        auto second = AsynchronousPipe::Create(pool);
        auto passing = std::make_shared<PassingFilter>();
        passing->SetOutput(second->GetInputPort());
        first->SetFilter(passing);
        second->SetFilter(sink);
        port = first->GetInputPort();
        firstPipe = first;
        middle = passing;
    }
    for (int number = 0; number < 20; ++number)
    {
        port->Push(Numbered(number));
    }
    port.reset();  // the posted calls still hold what they need
    EXPECT_EQ(sink->WaitForUnits(20).size(), 20u);
    // A posted call's handler is freed just after it ran.
    for (int wait = 0; wait < 1000 && !(firstPipe.expired() && middle.expired()); ++wait)
    {
        // Delivery of the last unit can be seen slightly before the handler that carried it is
        // destroyed, so expiry is polled for up to 1000 steps of 1 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(firstPipe.expired());
    EXPECT_TRUE(middle.expired());
}

// Keeps how many owners each unit had when it arrived.
class OwnersCountingSink : public ISinkFilter
{
public:
    void Process(const DataPtr& unit) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // The unit comes in by reference, so the call itself adds no owner and the count is that
        // of the references held elsewhere.
        m_owners.push_back(unit.use_count());
        m_numbers.push_back(unit->GetSequenceNumber());
    }
    void Reset() override {}
    std::vector<long> Owners()
    {
        // The sink is filled on a pool thread while the test polls it, so the getters return
        // copies made under the lock.
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_owners;
    }
    std::vector<int> NumbersSoFar()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_numbers;
    }

private:
    std::mutex m_mutex;
    std::vector<long> m_owners;
    std::vector<int> m_numbers;
};

// A unit its pusher lets go of goes through a chain of taps on strand pipes
// as the one reference it was, with the taps' observers still shown a copy;
// one its pusher keeps is copied once, at the first pipe.
TEST(AsynchronousPipeTest, AUnitLetGoOfGoesThroughTheChainAsItsOneReference)
{
    auto pool = ThreadPool::Create(2, L"Owned");
    auto sink = std::make_shared<OwnersCountingSink>();
    auto last = AsynchronousPipe::Create(pool);
    last->SetFilter(sink);
    // The chain is built from its end backwards. Each round puts a tap in front of the current
    // port and a pipe in front of the tap, and that pipe's port becomes the new entry. After three
    // rounds a unit passes four pipes and three taps.
    PipeInputPortPtr port = last->GetInputPort();
    std::vector<std::shared_ptr<AsynchronousPipe>> pipes{last};
    std::vector<std::shared_ptr<TapFilter>> taps;
    for (int stage = 0; stage < 3; ++stage)
    {
        auto tap = std::make_shared<TapFilter>();
        tap->SetOutput(port);
        auto pipe = AsynchronousPipe::Create(pool);
        pipe->SetFilter(tap);
        port = pipe->GetInputPort();
        pipes.push_back(pipe);
        taps.push_back(tap);
    }
    std::atomic<int> observed{0};
    // The observer sits on the middle tap, so units pass pipes both before and after the one where
    // they are shown.
    const auto connection = taps[1]->Connect([&](const DataPtr&) { ++observed; });
    std::vector<DataPtr> kept;
    for (int number = 0; number < 40; ++number)
    {
        DataPtr unit = Numbered(number);
        // Even numbers are handed over, odd ones are pushed as a copy while the test keeps its own
        // reference.
        if (number % 2 == 0)
        {
            port->Push(std::move(unit));
        }
        else
        {
            port->Push(unit);
        }
        // Null where the port took the unit over.
        kept.push_back(std::move(unit));
    }
    // This must be an ASSERT: the loop below indexes 40 entries, which exist only once every unit
    // has arrived.
    ASSERT_TRUE(kltest::WaitUntil([&] { return sink->NumbersSoFar().size() == 40u; }));
    std::vector<int> inOrder(40);
    for (int number = 0; number < 40; ++number)
    {
        inOrder[number] = number;
    }
    EXPECT_EQ(sink->NumbersSoFar(), inOrder);
    const std::vector<long> owners = sink->Owners();
    for (int number = 0; number < 40; ++number)
    {
        EXPECT_EQ(kept[number] == nullptr, number % 2 == 0) << number;
        // An even unit has a single owner on arrival, the chain. An odd one has two, the chain and
        // the kept vector. A further copy left behind by a pipe or tap would raise the number.
        EXPECT_EQ(owners[number], number % 2 == 0 ? 1 : 2) << number;
    }
    EXPECT_EQ(observed.load(), 40);
}

// The units a drain's filter pushes into the next pipe go on together, but
// never behind a change of that pipe's filter made after them.
TEST(AsynchronousPipeTest, AFilterChangedFromTheStageBeforeComesAfterTheUnitsItPushedFirst)
{
    auto pool = ThreadPool::Create(1, L"Order");
    auto first = AsynchronousPipe::Create(pool);
    auto second = AsynchronousPipe::Create(pool);
    auto before = std::make_shared<RecordingFilter>();
    auto after = std::make_shared<RecordingFilter>();
    // The second pipe starts with the filter that is to be replaced; the first pipe's filter makes
    // the change from inside its own Process.
    second->SetFilter(before);

    class SwitchingFilter : public IFilter
    {
    public:
        // The output port is taken from m_next, not from the parameter, which has been moved from
        // by then. This relies on m_next being declared before m_output.
        SwitchingFilter(std::shared_ptr<IPipe> next, std::shared_ptr<IFilter> then)
            : m_next(std::move(next)), m_then(std::move(then)), m_output(m_next->GetInputPort())
        {
        }
        void Process(const DataPtr& unit) override
        {
            m_output->Push(unit);
            // Unit 1 is pushed on before the filter changes, so it still belongs to the old
            // filter. The new one gets 2 and 3.
            if (unit->GetSequenceNumber() == 1)
            {
                m_next->SetFilter(m_then);
            }
        }
        void SetOutput(const PipeInputPortPtr&) override {}
        void Reset() override {}

    private:
        std::shared_ptr<IPipe> m_next;
        std::shared_ptr<IFilter> m_then;
        PipeInputPortPtr m_output;
    };
    first->SetFilter(std::make_shared<SwitchingFilter>(second, after));
    const auto port = first->GetInputPort();
    for (int number = 0; number < 4; ++number)
    {
        port->Push(Numbered(number));
    }
    // Waiting for the new filter first is enough for both checks: its units come after those of
    // the old filter in the second pipe, so the old filter is finished by then.
    EXPECT_EQ(Numbers(after->WaitForUnits(2)), (std::vector<int>{2, 3}));
    EXPECT_EQ(Numbers(before->Units()), (std::vector<int>{0, 1}));
}

// Doubles a unit's sequence number; nothing for odd ones.
class DoublingProcessor : public IProcessor
{
public:
    DataPtr Process(const DataPtr& unit) override
    {
        ++processed;
        if (unit->GetSequenceNumber() % 2 != 0)
        {
            return nullptr;
        }
        return Numbered(unit->GetSequenceNumber() * 2);
    }
    void Reset() override { ++resets; }

    // Plain integers suffice, as the filter calls the processor in the test's own thread.
    int processed = 0;
    int resets = 0;
};

TEST(DelegatingFilterTest, ControlUnitsPassAndMediaGoesThroughTheProcessor)
{
    auto processor = std::make_shared<DoublingProcessor>();
    DelegatingFilter filter(processor);
    // A synchronous pipe makes the sink's contents complete as soon as Process returns.
    auto pipe = SynchronousPipe::Create();
    auto sink = std::make_shared<RecordingFilter>();
    pipe->SetFilter(sink);
    filter.SetOutput(pipe->GetInputPort());

    auto reset = std::make_shared<ControlDataReset>(1);
    auto status = std::make_shared<ControlDataSenderStatus>();
    filter.Process(reset);
    filter.Process(status);
    filter.Process(Numbered(3));
    filter.Process(Numbered(4));

    const auto units = sink->Units();
    // Four units go in and three come out: the reset and the status pass as the same objects, 3
    // yields null and therefore nothing, and 4 becomes 8.
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], reset);
    EXPECT_EQ(units[1], status);
    EXPECT_EQ(units[2]->GetSequenceNumber(), 8);
    // The reset unit does two things: it resets the processor and still travels on to the output.
    EXPECT_EQ(processor->resets, 1);
    EXPECT_EQ(processor->processed, 2) << "neither control unit reaches the processor";
}

TEST(DelegatingFilterTest, WithoutAnOutputUnitsAreDroppedWithOneLogLine)
{
    const kltest::LogFileCapture log(klhelper::LogLevelWarning);
    auto processor = std::make_shared<DoublingProcessor>();
    DelegatingFilter filter(processor);
    filter.Process(Numbered(2));
    filter.Process(std::make_shared<ControlDataReset>());
    // Without an output the processor is left alone altogether, so it is neither run for the first
    // unit nor reset by the second. The two dropped units share one log line.
    EXPECT_EQ(processor->processed, 0);
    EXPECT_EQ(processor->resets, 0);
    EXPECT_EQ(log.CountContaining("DelegatingFilter: no output set"), 1u);
}

// The pool is idle only once a unit has passed every asynchronous pipe to
// the slow end of the chain, also while it waits between two of them.
TEST(ThreadPoolIdleTest, ThePoolIsIdleOnceTheLastPipesFilterHasEveryUnit)
{
    auto pool = ThreadPool::Create(2, L"Idle");
    // With a timeout of zero this cannot wait, so it shows that an unused pool counts as idle at
    // once.
    EXPECT_TRUE(pool->WaitUntilIdle(std::chrono::milliseconds(0))) << "nothing was posted";
    const auto first = AsynchronousPipe::Create(pool);
    const auto second = AsynchronousPipe::Create(pool);
    const auto forward = std::make_shared<ForwardingFilter>();
    // The link between the pipes runs on the pool, so a unit leaves the first pipe's work only by
    // becoming work of the second.
    forward->SetOutput(second->GetInputPort());
    first->SetFilter(forward);
    const auto end = std::make_shared<RecordingFilter>();
    end->SetDelay(std::chrono::milliseconds(100));
    second->SetFilter(end);
    const auto input = first->GetInputPort();
    for (int unit = 0; unit < 3; ++unit)
    {
        input->Push(std::make_shared<ControlDataEndOfStream>());
    }
    // The end needs 300 ms for the three.
    EXPECT_FALSE(pool->WaitUntilIdle(std::chrono::milliseconds(20)));
    EXPECT_TRUE(pool->WaitUntilIdle(kltest::kPatience));
    // The units are read without another wait, because an idle pool means that the slow filter has
    // finished with each of the three.
    EXPECT_EQ(end->Units().size(), 3u);
}

}  // namespace
