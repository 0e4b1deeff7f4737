#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/pipeline/stages/IPipe.h"

namespace klhelper
{
class IOStrand;
}

namespace klmultimedia
{
class PipelineFactory;
}

namespace MultimediaPipeline
{

// Joins several streams into one. Each port is a numbered input with a queue
// of up to kQueueCapacity units (the oldest lost first); whenever every
// streaming input has a unit, the oldest unit of every input goes, gathered
// in a bundle (FusionData), to the filter. Sender-status units on the inputs
// mark them streaming or silent; the filter hears a status of the pipe's own
// whenever the answer "does any input stream" changes, and again for every
// status 0 while none does. While no input streams, media waits in the queues.
//
// SetFilter and SetLogPrefix belong to the wiring, before units flow. Ports
// may be pushed into from any thread. All input state lives on the
// input strand, the filter is called on the output strand, in the order the
// units were made. Made on a stream's strand, the pipe uses it for both: a
// unit pushed there reaches the filter at once, without a hand-over. The
// pipe holds no reference to the pool: its owner keeps the pool alive
// longer.
class FusionPipe : public IPipe, public std::enable_shared_from_this<FusionPipe>
{
public:
    // Bounds the delay and memory that an idle streaming input causes.
    static constexpr std::size_t kQueueCapacity = 25;

    // On `strand` (one of the factory's) or on two strands of its own.
    // Throws klhelper::CException when the factory makes no strands (it has
    // no pool).
    static std::shared_ptr<FusionPipe> Create(const klmultimedia::PipelineFactory& factory,
                                              std::shared_ptr<klhelper::IOStrand> strand = nullptr);
    ~FusionPipe() override;

    PipeInputPortPtr GetInputPort() override;
    void SetFilter(const std::shared_ptr<IFilter>& filter) override;
    void SetLogPrefix(const std::wstring& prefix) override;
    // Ends the input behind the units already pushed into it: a status 0
    // goes in first, then the input and its queue are erased.
    void RemoveInput(const PipeInputPortPtr& port);

private:
    struct Inputs;

    FusionPipe(std::shared_ptr<klhelper::IOStrand> inputStrand,
               std::shared_ptr<klhelper::IOStrand> outputStrand);
    void Receive(std::int32_t input, const DataPtr& unit);
    void Fuse();
    bool TakeOneSenderStatus();
    void ApplySenderStatus(std::int32_t input, int status);
    void Deliver(const DataPtr& unit);

    std::unique_ptr<Inputs> m_inputs;
    std::shared_ptr<IFilter> m_filter;
    std::atomic<std::int32_t> m_inputCounter{0};
    std::shared_ptr<klhelper::IOStrand> m_inputStrand;
    std::shared_ptr<klhelper::IOStrand> m_outputStrand;
    std::wstring m_logPrefix;
};

}  // namespace MultimediaPipeline
