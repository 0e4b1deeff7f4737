#include "media/pipeline/stages/FusionPipe.h"

#include <limits>
#include <map>

#include <boost/circular_buffer.hpp>

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/units/ControlData.h"
#include "media/pipeline/units/FusionData.h"

namespace MultimediaPipeline
{

struct FusionPipe::Inputs
{
    struct Input
    {
        std::weak_ptr<PipeInputPort> port;
        boost::circular_buffer<DataPtr> queue{kQueueCapacity};
        bool streaming = false;
    };

    bool AnyStreaming() const
    {
        for (const auto& [number, input] : byNumber)
        {
            if (input.streaming)
            {
                return true;
            }
        }
        return false;
    }

    bool SomeStreamingInputIsEmpty() const
    {
        for (const auto& [number, input] : byNumber)
        {
            if (input.streaming && input.queue.empty())
            {
                return true;
            }
        }
        return false;
    }

    std::map<std::int32_t, Input> byNumber;
    bool outputStreaming = false;
    std::int32_t bundleCounter = 0;
};

std::shared_ptr<FusionPipe> FusionPipe::Create(const klmultimedia::PipelineFactory& factory,
                                               std::shared_ptr<klhelper::IOStrand> strand)
{
    if (strand)
    {
        return std::shared_ptr<FusionPipe>(new FusionPipe(strand, strand));
    }
    std::shared_ptr<klhelper::IOStrand> inputStrand = factory.CreateStrand();
    std::shared_ptr<klhelper::IOStrand> outputStrand = factory.CreateStrand();
    if (!inputStrand || !outputStrand)
    {
        throw klhelper::CException("FusionPipe: the pipeline factory has no thread pool");
    }
    return std::shared_ptr<FusionPipe>(
        new FusionPipe(std::move(inputStrand), std::move(outputStrand)));
}

FusionPipe::FusionPipe(std::shared_ptr<klhelper::IOStrand> inputStrand,
                       std::shared_ptr<klhelper::IOStrand> outputStrand)
    : m_inputs(std::make_unique<Inputs>()),
      m_inputStrand(std::move(inputStrand)),
      m_outputStrand(std::move(outputStrand))
{
}

FusionPipe::~FusionPipe() = default;

PipeInputPortPtr FusionPipe::GetInputPort()
{
    auto self = shared_from_this();
    const std::int32_t number = ++m_inputCounter;
    auto port = std::make_shared<PipeInputPort>(
        [self, number](const DataPtr& unit)
        {
            // A reset means nothing to the fusion and is not passed on.
            if (unit->GetKind() == DataKindReset)
            {
                return;
            }
            self->m_inputStrand->Dispatch([self, number, unit] { self->Receive(number, unit); });
        });
    // Posted before the port is handed out, so it runs before the input's
    // first unit.
    std::weak_ptr<PipeInputPort> weakPort = port;
    m_inputStrand->Post([self, number, weakPort]
                        { self->m_inputs->byNumber[number].port = weakPort; });
    return port;
}

void FusionPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    std::atomic_store(&m_filter, filter);
}

void FusionPipe::SetLogPrefix(const std::wstring& prefix)
{
    m_logPrefix = (klhelper::LogFormat(L"%1%FusionPipe: ") % prefix).Str();
}

void FusionPipe::RemoveInput(const PipeInputPortPtr& port)
{
    port->Push(std::make_shared<ControlDataSenderStatus>());
    auto self = shared_from_this();
    std::weak_ptr<PipeInputPort> removed = port;
    m_inputStrand->Post(
        [self, removed]
        {
            auto& inputs = self->m_inputs->byNumber;
            for (auto it = inputs.begin(); it != inputs.end(); ++it)
            {
                const auto& inputPort = it->second.port;
                if (!inputPort.owner_before(removed) && !removed.owner_before(inputPort))
                {
                    inputs.erase(it);
                    return;
                }
            }
        });
}

void FusionPipe::Receive(std::int32_t number, const DataPtr& unit)
{
    const auto input = m_inputs->byNumber.find(number);
    if (input == m_inputs->byNumber.end())
    {
        return;  // removed already
    }
    input->second.queue.push_back(unit);
    Fuse();
}

void FusionPipe::Fuse()
{
    Inputs& inputs = *m_inputs;
    for (;;)
    {
        if (inputs.SomeStreamingInputIsEmpty())
        {
            return;
        }
        while (TakeOneSenderStatus())
        {
        }
        if (inputs.SomeStreamingInputIsEmpty() || !inputs.outputStreaming)
        {
            return;
        }
        auto bundle = std::make_shared<FusionData>();
        bundle->SetTimeStamp(std::numeric_limits<std::int64_t>::max());
        bool tookAny = false;
        for (auto& [number, input] : inputs.byNumber)
        {
            if (input.queue.empty())
            {
                continue;
            }
            DataPtr unit = input.queue.front();
            input.queue.pop_front();
            tookAny = true;
            if (unit->GetDataType().IsStreamData())
            {
                bundle->SetTimeStamp(std::min(bundle->GetTimeStamp(), unit->GetTimeStamp()));
                bundle->GetItems().push_back(std::move(unit));
            }
        }
        // Only when a streaming input went away with its status unapplied:
        // output streaming stays on with nothing left to bundle.
        if (!tookAny)
        {
            return;
        }
        bundle->SetSequenceNumber(inputs.bundleCounter++);
        Deliver(bundle);
    }
}

bool FusionPipe::TakeOneSenderStatus()
{
    for (auto& [number, input] : m_inputs->byNumber)
    {
        if (input.queue.empty())
        {
            continue;
        }
        const DataPtr& head = input.queue.front();
        if (head->GetKind() == DataKindSenderStatus)
        {
            const int status =
                static_cast<const ControlDataSenderStatus&>(*head).GetStatus() != 0 ? 1 : 0;
            input.queue.pop_front();
            ApplySenderStatus(number, status);
            return true;
        }
        if (head->GetKind() == DataKindEndOfStream)
        {
            input.queue.pop_front();
        }
    }
    return false;
}

void FusionPipe::ApplySenderStatus(std::int32_t number, int status)
{
    Inputs& inputs = *m_inputs;
    bool switchOutput = status == 1 && !inputs.AnyStreaming();
    const auto input = inputs.byNumber.find(number);
    if (input != inputs.byNumber.end())
    {
        input->second.streaming = status == 1;
    }
    if (status == 0)
    {
        // Also when the output was silent already: downstream hears every
        // status 0 while no input streams.
        switchOutput = !inputs.AnyStreaming();
    }
    if (!switchOutput)
    {
        return;
    }
    inputs.outputStreaming = status == 1;
    auto unit = std::make_shared<ControlDataSenderStatus>();
    unit->SetStatus(status);
    Deliver(unit);
    klhelper::Log(klhelper::LogFormat(L"%1%Switch OutputStreaming to %2%") % m_logPrefix % status,
                  klhelper::LogLevelVerbose);
}

void FusionPipe::Deliver(const DataPtr& unit)
{
    auto filter = std::atomic_load(&m_filter);
    if (!filter)
    {
        return;
    }
    m_outputStrand->Dispatch([filter, unit] { filter->Process(unit); });
}

}  // namespace MultimediaPipeline
