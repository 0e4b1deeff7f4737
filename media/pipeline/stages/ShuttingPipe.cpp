#include "media/pipeline/stages/ShuttingPipe.h"

#include "core/errors/CException.h"
#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/pipeline/units/ControlData.h"

namespace MultimediaPipeline
{

struct ShuttingPipe::State
{
    explicit State(std::shared_ptr<klhelper::IOStrand> pipeStrand) : strand(std::move(pipeStrand))
    {
    }

    const std::shared_ptr<klhelper::IOStrand> strand;
    std::shared_ptr<IFilter> filter;  // atomic_load / atomic_store only
    // Used on `strand` only.
    bool shut = true;
    bool senderStatus = false;
};

std::shared_ptr<ShuttingPipe> ShuttingPipe::Create(const std::shared_ptr<ThreadPool>& pool,
                                                   std::shared_ptr<klhelper::IOStrand> strand)
{
    if (!pool)
    {
        throw klhelper::CException("ShuttingPipe: no thread pool");
    }
    return std::shared_ptr<ShuttingPipe>(new ShuttingPipe(pool, std::move(strand)));
}

ShuttingPipe::ShuttingPipe(const std::shared_ptr<ThreadPool>& pool,
                           std::shared_ptr<klhelper::IOStrand> strand)
    : m_pool(pool),
      m_state(std::make_unique<State>(
          strand ? std::move(strand) : std::make_shared<klhelper::IOStrand>(*pool->GetIoService())))
{
}

ShuttingPipe::~ShuttingPipe() = default;

PipeInputPortPtr ShuttingPipe::GetInputPort()
{
    const std::weak_ptr<ShuttingPipe> weakSelf = shared_from_this();
    return std::make_shared<PipeInputPort>(
        [weakSelf](const DataPtr& unit)
        {
            const auto self = weakSelf.lock();
            if (!self)
            {
                return;
            }
            self->m_state->strand->Dispatch(
                [weakSelf, unit, work = self->m_pool->BeginWork()]
                {
                    if (const auto pipe = weakSelf.lock())
                    {
                        pipe->Process(unit);
                    }
                });
        });
}

void ShuttingPipe::SetFilter(const std::shared_ptr<IFilter>& filter)
{
    std::atomic_store(&m_state->filter, filter);
}

void ShuttingPipe::SetShut(bool shut)
{
    auto self = shared_from_this();
    m_state->strand->Post([self, shut] { self->SetShutInternal(shut); });
}

void ShuttingPipe::Process(const DataPtr& unit)
{
    if (!unit)
    {
        return;
    }
    if (unit->GetKind() == DataKindSenderStatus)
    {
        m_state->senderStatus = static_cast<const ControlDataSenderStatus&>(*unit).GetStatus() != 0;
        klhelper::Log(klhelper::LogFormat(
                          L"VoIP: Shutting Pipe change sender status to %1% while is shut = %2%") %
                          (m_state->senderStatus ? 1 : 0) % (m_state->shut ? 1 : 0),
                      klhelper::LogLevelVerbose);
    }
    if (m_state->shut)
    {
        return;
    }
    if (const auto filter = std::atomic_load(&m_state->filter))
    {
        filter->Process(unit);
    }
}

void ShuttingPipe::SetShutInternal(bool shut)
{
    m_state->shut = shut;
    klhelper::Log(klhelper::LogFormat(L"VoIP: ShuttingPipe set to %1%") % (shut ? 1 : 0),
                  klhelper::LogLevelVerbose);
    if (!m_state->senderStatus)
    {
        return;
    }
    // The downstream stages learn that the voice they hear starts or ends
    // here, although the speaker goes on talking.
    const auto status = std::make_shared<ControlDataSenderStatus>();
    status->SetStatus(shut ? 0 : 1);
    if (const auto filter = std::atomic_load(&m_state->filter))
    {
        filter->Process(status);
    }
}

}  // namespace MultimediaPipeline
