#include "media/pipeline/stages/DistributionPipe.h"

#include <map>
#include <mutex>

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/threads/ThreadPool.h"

namespace MultimediaPipeline
{

struct DistributionPipe::State
{
    State(std::shared_ptr<klhelper::IOStrand> pipeStrand, bool outputsOnStrand)
        : strand(std::move(pipeStrand)), outputsOnPipeStrand(outputsOnStrand)
    {
    }

    const std::shared_ptr<klhelper::IOStrand> strand;
    const bool outputsOnPipeStrand;
    // Used on `strand` only. A strand's queued handlers still run after the
    // strand object is gone, so erasing an entry loses no delivery.
    std::map<PipeInputPortPtr, std::shared_ptr<klhelper::IOStrand>> outputs;
    // Set before units flow; guarded because SetLogPrefix may come from
    // another thread than the strand's steps.
    std::mutex prefixMutex;
    std::wstring logPrefix;
    bool cloneRefusalLogged = false;

    std::wstring Prefix()
    {
        const std::lock_guard<std::mutex> lock(prefixMutex);
        return logPrefix;
    }
};

namespace
{

std::wstring PortText(const PipeInputPortPtr& port)
{
    return (klhelper::LogFormat(L"%1%") % static_cast<const void*>(port.get())).Str();
}

}  // namespace

std::shared_ptr<DistributionPipe> DistributionPipe::Create(
    const std::shared_ptr<ThreadPool>& pool, std::shared_ptr<klhelper::IOStrand> strand)
{
    if (!pool)
    {
        throw klhelper::CException("DistributionPipe: no thread pool");
    }
    std::shared_ptr<DistributionPipe> pipe(new DistributionPipe(pool, std::move(strand)));
    pipe->SetLogPrefix(L"");
    return pipe;
}

DistributionPipe::DistributionPipe(const std::shared_ptr<ThreadPool>& pool,
                                   std::shared_ptr<klhelper::IOStrand> strand)
    : m_pool(pool)
{
    const bool given = strand != nullptr;
    m_state = std::make_unique<State>(
        given ? std::move(strand) : std::make_shared<klhelper::IOStrand>(*pool->GetIoService()),
        given);
}

DistributionPipe::~DistributionPipe() = default;

PipeInputPortPtr DistributionPipe::GetInputPort()
{
    auto self = shared_from_this();
    return std::make_shared<PipeInputPort>(
        [self](const DataPtr& unit)
        {
            self->m_state->strand->Dispatch([self, unit, work = self->m_pool->BeginWork()]
                                            { self->Distribute(unit); });
        });
}

void DistributionPipe::SetFilter(const std::shared_ptr<IFilter>& /*filter*/) {}

void DistributionPipe::SetLogPrefix(const std::wstring& prefix)
{
    const std::lock_guard<std::mutex> lock(m_state->prefixMutex);
    m_state->logPrefix = (klhelper::LogFormat(L"%1%Distribution pipe: ") % prefix).Str();
}

void DistributionPipe::AddOutput(const PipeInputPortPtr& port)
{
    if (!port)
    {
        return;
    }
    auto self = shared_from_this();
    m_state->strand->Post([self, port] { self->AddOutputInternal(port); });
}

void DistributionPipe::RemoveOutput(const PipeInputPortPtr& port)
{
    if (!port)
    {
        return;
    }
    auto self = shared_from_this();
    m_state->strand->Post([self, port] { self->RemoveOutputInternal(port); });
}

void DistributionPipe::Distribute(const DataPtr& unit)
{
    auto& outputs = m_state->outputs;
    if (outputs.empty() || !unit)
    {
        return;
    }
    // The later outputs first, each with its own clone, so that the unit
    // itself is handed over last and nobody changes it while it is cloned.
    for (auto entry = std::next(outputs.begin()); entry != outputs.end(); ++entry)
    {
        DataPtr copy;
        try
        {
            copy.reset(unit->Clone());
        }
        catch (const klhelper::CException&)
        {
            // Interleaved frames refuse to be duplicated.
        }
        if (!copy)
        {
            if (!m_state->cloneRefusalLogged)
            {
                m_state->cloneRefusalLogged = true;
                klhelper::Log(klhelper::LogFormat(L"%1%a unit of kind %2% cannot be cloned; the "
                                                  L"outputs share it") %
                                  m_state->Prefix() % unit->GetKind(),
                              klhelper::LogLevelWarning);
            }
            copy = unit;
        }
        const PipeInputPortPtr port = entry->first;
        Deliver(*entry->second, port, copy);
    }
    Deliver(*outputs.begin()->second, outputs.begin()->first, unit);
}

void DistributionPipe::Deliver(klhelper::IOStrand& strand, const PipeInputPortPtr& port,
                               const DataPtr& unit)
{
    if (&strand == m_state->strand.get())
    {
        // On the pipe's strand already (this runs there).
        port->Push(unit);
        return;
    }
    strand.Post([port, unit, work = m_pool->BeginWork()] { port->Push(unit); });
}

void DistributionPipe::AddOutputInternal(const PipeInputPortPtr& port)
{
    m_state->outputs[port] = m_state->outputsOnPipeStrand
                                 ? m_state->strand
                                 : std::make_shared<klhelper::IOStrand>(*m_pool->GetIoService());
    klhelper::Log(klhelper::LogFormat(L"%1%Filter %2% added") % m_state->Prefix() % PortText(port),
                  klhelper::LogLevelVerbose);
}

void DistributionPipe::RemoveOutputInternal(const PipeInputPortPtr& port)
{
    klhelper::Log(
        klhelper::LogFormat(L"%1%Filter %2% removed") % m_state->Prefix() % PortText(port),
        klhelper::LogLevelVerbose);
    m_state->outputs.erase(port);
}

}  // namespace MultimediaPipeline
