#include "transport/router/meeting/DataStreamRouter.h"

#include <cerrno>

#include <boost/system/error_code.hpp>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/CSubscriber.h"
#include "transport/router/meeting/IMeetingControlLink.h"
#include "transport/router/meeting/PriorizedCommmand.h"

namespace klasiolib
{

namespace
{

void RefusePacket(DataStreamRouter::Handler& sendHandler, DataStreamRouter::Handler& ackHandler,
                  const boost::system::error_code& error)
{
    PostCompletion(sendHandler, error);
    PostCompletion(ackHandler, error);
}

}  // namespace

DataStreamRouter::DataStreamRouter(DataStreamDescription description)
    : m_description(std::move(description))
{
}

DataStreamRouter::~DataStreamRouter() = default;

void DataStreamRouter::HandleDataStreamPacket(const klhelper::CCommand& packet,
                                              const PacketHeader& header, Handler sendHandler,
                                              Handler ackHandler)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_waitingForStart)
    {
        if ((header.flags & kFlagStartOfStream) == 0)
        {
            RefusePacket(sendHandler, ackHandler, boost::system::error_code());
            return;
        }
        // The stream starts again: so does its cache.
        m_waitingForStart = false;
        m_cachedBytes = 0;
    }

    // The operating system's "bad address", as the senders of routed
    // packets know it.
    const boost::system::error_code missing(EFAULT, boost::system::system_category());
    const std::shared_ptr<IMeetingControlLink> control = m_description.meetingControl.lock();
    if (!control)
    {
        klhelper::Log(L"DataStreamRouter::HandleDataStreamPacket(): MeetingControl NULL",
                      klhelper::LogLevelError);
        RefusePacket(sendHandler, ackHandler, missing);
        return;
    }
    const std::shared_ptr<CPriorizedCommandFactory> factory = control->GetPriorizedCommandFactory();
    if (!factory)
    {
        klhelper::Log(L"DataStreamRouter::HandleDataStreamPacket(): PriorizedCommandFactory NULL",
                      klhelper::LogLevelError);
        RefusePacket(sendHandler, ackHandler, missing);
        return;
    }

    const std::shared_ptr<PriorizedCommmand> command = factory->CreatePriorizedCommand(
        packet, m_description.priority, control->NextPacketSequence(), m_description.streamFlag,
        m_description.streamID, std::move(sendHandler), std::move(ackHandler));
    ++m_counters.routedPackets;
    m_counters.routedBytes += packet.GetWireSize();

    for (const auto& entry : m_subscribers)
    {
        const std::shared_ptr<CParticipantRouter> participant =
            entry.second->GetParticipantRouter();
        if (!participant)
        {
            continue;
        }
        if (!m_description.cached || entry.second->IsLive())
        {
            participant->AddCommand(command);
        }
    }

    if (m_description.cached && m_cacheWriter)
    {
        m_cachedBytes += packet.GetWireSize();
        m_cacheWriter->AppendPacket(packet);
        if ((header.flags & kFlagEndOfCachedStream) != 0)
        {
            klhelper::Log(klhelper::LogFormat(L"DataStreamRouter[%1%]::HandleDataStreamPacket(): "
                                              L"end of cached stream, packet=%2%") %
                              m_description.streamID % header.packetID,
                          klhelper::LogLevelInfo);
        }
    }
}

bool DataStreamRouter::AddSubscriber(const std::shared_ptr<CSubscriber>& subscriber)
{
    const std::shared_ptr<CParticipantRouter> participant =
        subscriber ? subscriber->GetParticipantRouter() : nullptr;
    if (!participant)
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_subscribers.emplace(participant->GetParticipantIdentifier(), subscriber).second;
}

bool DataStreamRouter::RemoveSubscriber(const klhelper::ParticipantIdentifier& participant)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_subscribers.erase(participant) > 0;
}

std::vector<std::shared_ptr<CSubscriber>> DataStreamRouter::GetSubscribers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<std::shared_ptr<CSubscriber>> subscribers;
    subscribers.reserve(m_subscribers.size());
    for (const auto& entry : m_subscribers)
    {
        subscribers.push_back(entry.second);
    }
    return subscribers;
}

std::vector<klhelper::ParticipantIdentifier> DataStreamRouter::GetSubscriberIDs() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<klhelper::ParticipantIdentifier> identifiers;
    identifiers.reserve(m_subscribers.size());
    for (const auto& entry : m_subscribers)
    {
        identifiers.push_back(entry.first);
    }
    return identifiers;
}

void DataStreamRouter::SendToSubscribers(const klhelper::CCommand& command) const
{
    for (const auto& subscriber : GetSubscribers())
    {
        if (const auto participant = subscriber->GetParticipantRouter())
        {
            participant->SendCCommand(command);
        }
    }
}

bool DataStreamRouter::SendToSource(const klhelper::CCommand& command) const
{
    const std::shared_ptr<CParticipantRouter> source = m_description.source.lock();
    return source && source->SendCCommand(command);
}

void DataStreamRouter::AddHandedOut(std::uint32_t packets, std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_counters.handedOutPackets += packets;
    m_counters.handedOutBytes += bytes;
}

DataStreamRouter::Counters DataStreamRouter::GetCounters() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_counters;
}

std::shared_ptr<IMeetingControlLink> DataStreamRouter::GetMeetingControl() const
{
    return m_description.meetingControl.lock();
}

std::uint32_t DataStreamRouter::GetCachedBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_cachedBytes;
}

void DataStreamRouter::SetCacheWriter(std::shared_ptr<IStreamCacheWriter> writer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cacheWriter = std::move(writer);
}

void DataStreamRouter::ResetCachedBytes()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_cachedBytes = 0;
}

bool DataStreamRouter::IsWaitingForStart() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_waitingForStart;
}

void DataStreamRouter::SetWaitingForStart(bool waiting)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_waitingForStart = waiting;
}

std::unique_lock<std::recursive_mutex> DataStreamRouter::Lock() const
{
    return std::unique_lock<std::recursive_mutex>(m_mutex);
}

}  // namespace klasiolib
