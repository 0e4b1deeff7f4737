// Units through a chain of pass-through filters (taps without observers),
// each behind its own pipe: synchronous pipes, where every hand-over is a
// call through a port, and strand pipes on the pipeline's thread pool, where
// every hand-over is a post to a strand. Beside them the same chain as plain
// virtual calls, ending in the same sink. Each iteration pushes a batch of
// 320-sample voice frames and, on strands, waits until the sink took all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bench/CompletionCounter.h"
#include "media/pipeline/stages/AsynchronousPipe.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/pipeline/stages/SynchronousPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/voip/filters/TapFilter.h"

namespace
{

using MultimediaPipeline::DataPtr;

constexpr int kBatch = 1000;

DataPtr VoiceUnit()
{
    auto frame = std::make_shared<klmultimedia::AudioFrameMonoPCMInt16>(16000, 320);
    std::fill(frame->GetSamples(), frame->GetSamples() + 320, std::int16_t{1});
    return frame;
}

// The end of every chain: counts, and with a counter also tells the driving
// thread.
class CountingSink : public MultimediaPipeline::ISinkFilter
{
public:
    explicit CountingSink(klbench::CompletionCounter* completion = nullptr)
        : m_completion(completion)
    {
    }
    void Process(const DataPtr& unit) override
    {
        benchmark::DoNotOptimize(unit.get());
        ++m_count;
        if (m_completion != nullptr)
        {
            m_completion->Add();
        }
    }
    void Reset() override {}
    long long Count() const { return m_count; }

private:
    klbench::CompletionCounter* m_completion;
    long long m_count = 0;
};

// pipe -> tap -> pipe -> tap ... -> pipe -> sink; the first pipe's port.
MultimediaPipeline::PipeInputPortPtr BuildChain(
    int filters, const std::shared_ptr<MultimediaPipeline::IFilter>& sink,
    const std::function<std::shared_ptr<MultimediaPipeline::IPipe>()>& makePipe)
{
    std::shared_ptr<MultimediaPipeline::IPipe> last = makePipe();
    last->SetFilter(sink);
    MultimediaPipeline::PipeInputPortPtr port = last->GetInputPort();
    for (int i = 0; i < filters; ++i)
    {
        auto tap = std::make_shared<MultimediaPipeline::TapFilter>();
        tap->SetOutput(port);
        auto pipe = makePipe();
        pipe->SetFilter(tap);
        port = pipe->GetInputPort();
    }
    return port;
}

void BM_SynchronousPipeChain(benchmark::State& state)
{
    auto sink = std::make_shared<CountingSink>();
    const auto port = BuildChain(static_cast<int>(state.range(0)), sink,
                                 [] { return MultimediaPipeline::SynchronousPipe::Create(); });
    const DataPtr unit = VoiceUnit();
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            port->Push(unit);
        }
    }
    if (sink->Count() != static_cast<long long>(state.iterations()) * kBatch)
    {
        state.SkipWithError("the sink missed units");
    }
    state.SetItemsProcessed(sink->Count());
}
BENCHMARK(BM_SynchronousPipeChain)->Arg(1)->Arg(4);

void BM_StrandPipeChain(benchmark::State& state)
{
    const auto pool = MultimediaPipeline::ThreadPool::Create(2, L"Bench: ");
    klbench::CompletionCounter completion;
    auto sink = std::make_shared<CountingSink>(&completion);
    const auto port =
        BuildChain(static_cast<int>(state.range(0)), sink,
                   [&] { return MultimediaPipeline::AsynchronousPipe::Create(pool); });
    const DataPtr unit = VoiceUnit();
    long long pushed = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            port->Push(unit);
        }
        pushed += kBatch;
        if (!completion.WaitFor(pushed))
        {
            state.SkipWithError("units did not reach the sink within 30 seconds");
            break;
        }
    }
    state.SetItemsProcessed(pushed);
}
BENCHMARK(BM_StrandPipeChain)->Arg(1)->Arg(4)->UseRealTime();

// The baseline: the same stages as plain virtual calls, no pipe, no port.
class PlainStage
{
public:
    explicit PlainStage(PlainStage* next) : m_next(next) {}
    virtual ~PlainStage() = default;
    virtual void Process(const DataPtr& unit) { m_next->Process(unit); }

private:
    PlainStage* m_next;
};

class PlainSink : public PlainStage
{
public:
    explicit PlainSink(CountingSink& sink) : PlainStage(nullptr), m_sink(sink) {}
    void Process(const DataPtr& unit) override { m_sink.Process(unit); }

private:
    CountingSink& m_sink;
};

void RunPlainChain(benchmark::State& state, klbench::CompletionCounter* completion)
{
    CountingSink sink(completion);
    std::vector<std::unique_ptr<PlainStage>> stages;
    stages.push_back(std::make_unique<PlainSink>(sink));
    for (int i = 0; i < state.range(0); ++i)
    {
        stages.push_back(std::make_unique<PlainStage>(stages.back().get()));
    }
    PlainStage* first = stages.back().get();
    benchmark::DoNotOptimize(first);
    const DataPtr unit = VoiceUnit();
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            first->Process(unit);
        }
    }
    state.SetItemsProcessed(sink.Count());
}

void BM_PlainCallChain(benchmark::State& state)
{
    RunPlainChain(state, nullptr);
}
BENCHMARK(BM_PlainCallChain)->Arg(1)->Arg(4);

// The same, telling the driving thread's counter at the end as the strand
// chain's sink does.
void BM_PlainCallChainCounted(benchmark::State& state)
{
    klbench::CompletionCounter completion;
    RunPlainChain(state, &completion);
}
BENCHMARK(BM_PlainCallChainCounted)->Arg(1)->Arg(4);

}  // namespace
