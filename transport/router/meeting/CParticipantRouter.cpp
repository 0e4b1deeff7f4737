#include "transport/router/meeting/CParticipantRouter.h"

#include <utility>

#include <boost/system/error_code.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/TransportClock.h"
#include "transport/router/meeting/CSubscriber.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{

CParticipantRouter::CParticipantRouter(const klhelper::CParticipant& participant)
    : klhelper::CParticipant(participant)
{
}

CParticipantRouter::~CParticipantRouter() = default;

void CParticipantRouter::AddCommand(const std::shared_ptr<PriorizedCommmand>& command)
{
    // The router's own reference only for the post that takes the burst: a
    // packet fanned out to many subscribers would otherwise count each
    // router up and down once more, on a counter its strand's thread
    // touches too.
    if (m_added.Push(command))
    {
        m_strand.Post([self = shared_from_this()] { self->TakeAddedCommands(); });
    }
}

void CParticipantRouter::TakeAddedCommands()
{
    using Added = decltype(m_added);
    struct Chain
    {
        Added& inbox;
        Added::Node* first;
        ~Chain()
        {
            Added::Delete(first);
            inbox.HandBack();
        }
    } chain{m_added, m_added.TakeOldestFirst()};
    StreamRun run;
    while (chain.first != nullptr)
    {
        Added::Node* const node = std::exchange(chain.first, chain.first->next);
        std::shared_ptr<PriorizedCommmand> command = std::move(node->value);
        m_added.Recycle(node);
        EnqueueCommand(std::move(command), run);
    }
    // The whole burst is queued before a batch is filled: it leaves
    // together, by priority.
    if (!m_sending && !m_queue.Empty())
    {
        m_sending = true;
        SendNextCommand();
    }
}

bool CParticipantRouter::SendCCommand(const klhelper::CCommand& command)
{
    const std::shared_ptr<IRemoteSender> session = GetRemoteSession();
    if (!session)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CParticipantRouter%1%::SendCCommand(): invalid remote session, "
                                L"CCommand %2%, Length %3% Bytes") %
                GetParticipantIdentifier() %
                klhelper::CommandToString(static_cast<std::int16_t>(command.GetCommandType())) %
                command.GetLength(),
            klhelper::LogLevelWarning);
        return false;
    }
    session->SendCmd(command, {}, {}, kSendSelector);
    return true;
}

std::shared_ptr<IRemoteSender> CParticipantRouter::GetRemoteSession() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_session.lock();
}

void CParticipantRouter::SetRemoteSession(const std::shared_ptr<IRemoteSender>& session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_session = session;
}

void CParticipantRouter::EnqueueCommand(std::shared_ptr<PriorizedCommmand> command, StreamRun& run)
{
    if (!command)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantRouter%1%::SendNextCommand(): !newPacket") %
                          GetParticipantIdentifier(),
                      klhelper::LogLevelCritical);
        return;
    }
    const std::uint32_t length = command->GetLength();
    const std::uint32_t streamID = command->GetStreamID();
    m_queue.Push(std::move(command));
    m_bytesInQueue += length;
    WatchQueueSize();
    if (const std::shared_ptr<CSubscriber>& subscriber = SubscriptionOf(run, streamID))
    {
        subscriber->AddQueuedBytes(length);
    }
}

const std::shared_ptr<CSubscriber>& CParticipantRouter::SubscriptionOf(StreamRun& run,
                                                                       std::uint32_t streamID)
{
    if (!run.found || run.streamID != streamID)
    {
        CountHandedOut(run);
        run.found = true;
        run.streamID = streamID;
        run.subscriber = FindSubscription(streamID);
        run.stream = run.subscriber ? run.subscriber->GetDataStreamRouter() : nullptr;
    }
    return run.subscriber;
}

void CParticipantRouter::CountHandedOut(StreamRun& run)
{
    if (run.stream && run.handedOutPackets > 0)
    {
        run.stream->AddHandedOut(run.handedOutPackets, run.handedOutBytes);
    }
    run.handedOutPackets = 0;
    run.handedOutBytes = 0;
}

void CParticipantRouter::WatchQueueSize()
{
    if (m_bytesInQueue > kMaxQueueBytes)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantRouter%1%::SendNextCommand(): "
                                          L"Participant's sendqueue now contains %2% Bytes, "
                                          L"Terminating Session") %
                          GetParticipantIdentifier() % m_bytesInQueue,
                      klhelper::LogLevelCritical);
        if (const std::shared_ptr<IRemoteSender> session = GetRemoteSession())
        {
            session->EndSession(kEndReasonQueueOverflow);
        }
        return;
    }
    if (m_bytesInQueue > kLogQueueBytes)
    {
        const std::uint64_t now = TransportClock::NowMilliseconds();
        if (!m_queueLogged || now - m_lastQueueLogMilliseconds > kQueueLogIntervalMilliseconds)
        {
            klhelper::Log(
                klhelper::LogFormat(L"ParticipantRouter%1%::SendNextCommand(): BytesInQueue=%2%") %
                    GetParticipantIdentifier() % m_bytesInQueue,
                klhelper::LogLevelWarning);
            m_queueLogged = true;
            m_lastQueueLogMilliseconds = now;
        }
    }
}

void CParticipantRouter::SendNextCommand()
{
    // A batch still held has failed or found no session: it goes first,
    // unchanged.
    if (m_batch.empty())
    {
        FillBatch();
        if (m_batch.empty())
        {
            return;
        }
    }
    const std::shared_ptr<IRemoteSender> session = GetRemoteSession();
    if (!session)
    {
        m_sending = false;
        klhelper::Log(klhelper::LogFormat(
                          L"CParticipantRouter%1%::SendNextCommand(): RemoteSession not valid") %
                          GetParticipantIdentifier(),
                      klhelper::LogLevelError);
        return;
    }
    auto self = shared_from_this();
    session->SendSharedCmds(
        m_batch,
        [self](const boost::system::error_code& error)
        { self->m_strand.Post([self, error] { self->HandleWrite(error); }); },
        {}, kSendSelector);
}

void CParticipantRouter::FillBatch()
{
    std::uint32_t batchBytes = 0;
    std::uint64_t discarded = 0;
    StreamRun run;
    while (!m_queue.Empty())
    {
        const PriorizedCommmand& top = *m_queue.Top();
        const std::uint32_t length = top.GetLength();
        if (const std::shared_ptr<CSubscriber>& subscriber = SubscriptionOf(run, top.GetStreamID()))
        {
            if (batchBytes + static_cast<std::uint64_t>(length) > kMaxBatchBytes)
            {
                break;
            }
            m_batch.push_back(top.GetSharedCommand());
            batchBytes += length;
            ++run.handedOutPackets;
            run.handedOutBytes += length;
            subscriber->RemoveQueuedBytes(length);
        }
        else
        {
            discarded += length;
        }
        const std::shared_ptr<PriorizedCommmand> taken = m_queue.Pop();
        m_bytesInQueue -= length;
        taken->RunCompletion();
    }
    CountHandedOut(run);
    if (discarded > 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantRouter%1%::SendNextCommand(): Discarding "
                                          L"%2% Bytes because participant has no longer "
                                          L"subscribed stream") %
                          GetParticipantIdentifier() % discarded,
                      klhelper::LogLevelInfo);
    }
    if (m_batch.empty())
    {
        m_sending = false;
        klhelper::Log(klhelper::LogFormat(L"CParticipantRouter%1%::SendNextCommand(): no data "
                                          L"available, DiscardedByteCount %2%") %
                          GetParticipantIdentifier() % discarded,
                      klhelper::LogLevelError);
    }
}

void CParticipantRouter::HandleWrite(const boost::system::error_code& error)
{
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantRouter%1%::HandleWrite(): Error: %2% %3%") %
                          GetParticipantIdentifier() % error.value() % error.message(),
                      klhelper::LogLevelError);
    }
    else
    {
        m_batch.clear();
    }
    if (m_queue.Empty() || error)
    {
        m_sending = false;
        return;
    }
    SendNextCommand();
}

bool CParticipantRouter::AddSubscription(const std::shared_ptr<CSubscriber>& subscriber)
{
    const std::shared_ptr<DataStreamRouter> stream =
        subscriber ? subscriber->GetDataStreamRouter() : nullptr;
    if (!stream)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscriptions.emplace(stream->GetStreamID(), subscriber).second;
}

bool CParticipantRouter::RemoveSubscription(std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subscriptions.erase(streamID) > 0;
}

std::shared_ptr<CSubscriber> CParticipantRouter::FindSubscription(std::uint32_t streamID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_subscriptions.find(streamID);
    return found == m_subscriptions.end() ? nullptr : found->second.lock();
}

bool CParticipantRouter::AddSourceStream(const std::shared_ptr<DataStreamRouter>& stream)
{
    if (!stream)
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sourceStreams.emplace(stream->GetStreamID(), stream).second;
}

bool CParticipantRouter::RemoveSourceStream(std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sourceStreams.erase(streamID) > 0;
}

std::vector<std::shared_ptr<DataStreamRouter>> CParticipantRouter::GetSubscribedStreams() const
{
    std::vector<std::shared_ptr<CSubscriber>> subscribers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_subscriptions)
        {
            if (auto subscriber = entry.second.lock())
            {
                subscribers.push_back(std::move(subscriber));
            }
        }
    }
    std::vector<std::shared_ptr<DataStreamRouter>> streams;
    for (const auto& subscriber : subscribers)
    {
        if (auto stream = subscriber->GetDataStreamRouter())
        {
            streams.push_back(std::move(stream));
        }
    }
    return streams;
}

std::vector<std::shared_ptr<DataStreamRouter>> CParticipantRouter::GetSourceStreams() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<DataStreamRouter>> streams;
    for (const auto& entry : m_sourceStreams)
    {
        if (auto stream = entry.second.lock())
        {
            streams.push_back(std::move(stream));
        }
    }
    return streams;
}

}  // namespace klasiolib
