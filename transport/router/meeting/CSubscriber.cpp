#include "transport/router/meeting/CSubscriber.h"

#include <vector>

#include "core/logging/Logging.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/router/meeting/IMeetingControlLink.h"
#include "transport/router/meeting/PriorizedCommmand.h"
#include "transport/router/meeting/StreamCacheRecords.h"

namespace klasiolib
{

CSubscriber::CSubscriber(const std::shared_ptr<CParticipantRouter>& participant,
                         const std::shared_ptr<DataStreamRouter>& stream,
                         std::shared_ptr<CPriorizedCommandFactory> factory)
    : m_participant(participant), m_stream(stream), m_factory(std::move(factory))
{
}

CSubscriber::~CSubscriber() = default;

std::shared_ptr<CParticipantRouter> CSubscriber::GetParticipantRouter() const
{
    return m_participant.lock();
}

std::shared_ptr<DataStreamRouter> CSubscriber::GetDataStreamRouter() const
{
    return m_stream.lock();
}

void CSubscriber::SetCacheReader(std::shared_ptr<IStreamCacheReader> reader)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reader = std::move(reader);
}

void CSubscriber::StartReading()
{
    RequestNextBlock(false);
}

void CSubscriber::ContinueReading()
{
    RequestNextBlock(true);
}

void CSubscriber::RequestNextBlock(bool unlessLive)
{
    std::shared_ptr<IStreamCacheReader> reader;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (unlessLive && m_live)
        {
            return;
        }
        reader = m_reader;
    }
    // Outside the lock: a reader may call back at once.
    if (reader)
    {
        reader->ReadNextBlock();
    }
}

void CSubscriber::FileWasRead(klhelper::CStreamData& buffer)
{
    const std::shared_ptr<CParticipantRouter> participant = GetParticipantRouter();
    const std::shared_ptr<DataStreamRouter> stream = GetDataStreamRouter();
    const std::shared_ptr<IMeetingControlLink> control =
        stream ? stream->GetMeetingControl() : nullptr;
    if (!participant || !control || !m_factory)
    {
        return;
    }

    StreamCacheRecords::Block block = StreamCacheRecords::Take(buffer);
    if (block.corrupt)
    {
        klhelper::Log(L"CSubscriber::FileWasRead() invalid MagicCode", klhelper::LogLevelError);
        return;
    }
    if (block.packets.empty())
    {
        klhelper::Log(L"CSubscriber::FileWasRead(): no complete command!",
                      klhelper::LogLevelWarning);
        ContinueReading();
        return;
    }

    const DataStreamDescription& description = stream->GetDescription();
    std::vector<std::shared_ptr<PriorizedCommmand>> replayed;
    replayed.reserve(block.packets.size());
    for (const klhelper::CCommand& packet : block.packets)
    {
        replayed.push_back(m_factory->CreatePriorizedCommand(
            packet, description.priority, control->NextPacketSequence(), description.streamFlag,
            description.streamID, {}, {}));
    }
    // The next block once this one has left the participant's queue: the
    // replay goes at the pace of the participant's sending.
    if (replayed.back())
    {
        replayed.back()->SetCompletion([self = shared_from_this()] { self->ContinueReading(); });
    }

    // Queued and counted under the stream's lock, so that no live packet can
    // pass them: the subscriber turns live only inside that lock, between
    // two routed packets, once these bytes are counted.
    const std::unique_lock<std::recursive_mutex> streamLock = stream->Lock();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_live)
        {
            return;
        }
        m_replayedBytes += block.bytes;
    }
    for (const auto& command : replayed)
    {
        participant->AddCommand(command);
    }
}

bool CSubscriber::IsLive()
{
    const std::shared_ptr<CParticipantRouter> participant = GetParticipantRouter();
    const std::shared_ptr<DataStreamRouter> stream = GetDataStreamRouter();
    if (!participant || !stream)
    {
        return false;
    }
    std::shared_ptr<IStreamCacheReader> released;
    bool live = false;
    {
        const std::unique_lock<std::recursive_mutex> streamLock = stream->Lock();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_live && m_replayedBytes == stream->GetCachedBytes())
        {
            m_live = true;
            released = std::move(m_reader);
        }
        live = m_live;
    }
    return live;
}

std::uint32_t CSubscriber::GetReplayedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replayedBytes;
}

void CSubscriber::AddQueuedBytes(std::uint32_t bytes)
{
    m_queuedBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void CSubscriber::RemoveQueuedBytes(std::uint32_t bytes)
{
    std::uint32_t before = m_queuedBytes.load(std::memory_order_relaxed);
    while (!m_queuedBytes.compare_exchange_weak(before, bytes < before ? before - bytes : 0,
                                                std::memory_order_relaxed))
    {
    }
}

std::uint32_t CSubscriber::GetQueuedBytes() const
{
    return m_queuedBytes.load(std::memory_order_relaxed);
}

}  // namespace klasiolib
