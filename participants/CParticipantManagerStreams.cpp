// The registered streams of the participant manager base and their
// subscribers.
#include <memory>

#include "core/logging/Logging.h"
#include "participants/CParticipantManagerBase.h"

namespace klclientbase
{

namespace
{
using klhelper::DataStream;
using klhelper::ParticipantIdentifier;

constexpr std::uint8_t kParamSubscriberSource = 1;
constexpr std::uint8_t kParamSubscriberTarget = 2;
constexpr std::uint32_t kParticipantWidth = 8;

// The subscribe (true) or unsubscribe command of a stream.
std::shared_ptr<klhelper::BCommand> SubscribeCommand(std::uint32_t streamID, bool subscribe)
{
    auto command =
        std::make_shared<klhelper::BCommand>(CParticipantManagerBase::kSubscribeCommandType,
                                             CParticipantManagerBase::kCommandClass, nullptr);
    command->AddParamUInt(CParticipantManagerBase::kParamStreamID, streamID);
    command->AddParamUInt(CParticipantManagerBase::kParamError, 0);
    const std::uint8_t flag = subscribe ? 1 : 0;
    command->AddParam(CParticipantManagerBase::kParamSubscribed, &flag, 1);
    return command;
}

}  // namespace

std::uint32_t CParticipantManagerBase::AddRegStream(const DataStream& stream)
{
    if (stream.source == klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(L"CParticipantManagerBase::AddRegStream() Stream source is invalid.",
                      klhelper::LogLevelWarning);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState == kSyncNotStarted)
    {
        return kNotSynchronized;
    }
    if (m_streams.count(stream.streamID) != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase::AddRegStream(): Stream "
                                          L"already exists: %1%, this=%2%") %
                          stream.streamID % static_cast<const void*>(this),
                      klhelper::LogLevelWarning);
        return kRefused;
    }
    m_streams.emplace(stream.streamID,
                      StreamEntry{stream.source, GetStreamSubject(stream.streamType), stream, {}});
    return kDone;
}

std::uint32_t CParticipantManagerBase::RemoveRegStream(std::uint32_t streamID)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState != kSyncComplete)
    {
        return kNotSynchronized;
    }
    if (m_streams.erase(streamID) == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CParticipantManagerBase::RemoveRegStream(): Stream doesn't "
                                L"exist: %1%") %
                streamID,
            klhelper::LogLevelWarning);
        return kRefused;
    }
    return kDone;
}

std::uint32_t CParticipantManagerBase::GetRegStream(std::uint32_t streamID,
                                                    DataStream& stream) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState != kSyncComplete)
    {
        return kNotSynchronized;
    }
    const auto found = m_streams.find(streamID);
    if (found == m_streams.end())
    {
        return kRefused;
    }
    stream = found->second.stream;
    return kDone;
}

std::uint32_t CParticipantManagerBase::GetStreamSubscribers(std::uint32_t streamID,
                                                            ParticipantSet& subscribers) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState != kSyncComplete)
    {
        return kNotSynchronized;
    }
    const auto found = m_streams.find(streamID);
    if (found == m_streams.end())
    {
        return kRefused;
    }
    subscribers = found->second.subscribers;
    return kDone;
}

ParticipantIdentifier CParticipantManagerBase::GetStreamSource(std::uint32_t streamID) const
{
    ParticipantIdentifier source;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto found = m_streams.find(streamID);
        if (found != m_streams.end())
        {
            source = found->second.source;
        }
    }
    if (source == klhelper::InvalidParticipantIdentifier)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"CParticipantManagerBase::GetStreamSource(): Stream doesn't exist: %1%") %
                streamID,
            klhelper::LogLevelWarning);
    }
    return source;
}

std::uint32_t CParticipantManagerBase::FindStreamId(const ParticipantIdentifier& source,
                                                    std::uint32_t subject) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto& [streamID, entry] : m_streams)
    {
        if (entry.source == source && entry.subject == subject)
        {
            return streamID;
        }
    }
    return 0;
}

std::uint32_t CParticipantManagerBase::ModifySubscriber(const klhelper::BCommand& command)
{
    const std::uint32_t streamID = command.GetParamUInt(kParamStreamID).second;
    const klhelper::ByteArrayTuple target = command.GetParam(kParamSubscriberTarget);
    const ParticipantIdentifier participant = klhelper::DeserializeParticipantIdentifier(
        target.Length() == kParticipantWidth ? target : command.GetParam(kParamSubscriberSource));
    const bool subscribe = command.GetParamBool(kParamSubscribed).second;

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_synchronizationState == kSyncNotStarted)
    {
        return kNotSynchronized;
    }
    const auto found = m_streams.find(streamID);
    if (found == m_streams.end())
    {
        klhelper::Log(klhelper::LogFormat(
                          L"CParticipantManagerBase::ModifySubscriber: unknown streamID=%1%") %
                          streamID,
                      klhelper::LogLevelError);
        return kRefused;
    }
    ParticipantSet& subscribers = found->second.subscribers;
    if (subscribe)
    {
        if (subscribers.insert(participant).second)
        {
            return kDone;
        }
        klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase::ModifySubscriber: "
                                          L"streamID=%1%, participant %2% already subscribed!") %
                          streamID % participant.ToInt64(),
                      klhelper::LogLevelWarning);
        return kRefused;
    }
    if (subscribers.erase(participant) != 0)
    {
        return kDone;
    }
    klhelper::Log(klhelper::LogFormat(L"CParticipantManagerBase::ModifySubscriber: streamID=%1%, "
                                      L"participant %2% not in set!") %
                      streamID % participant.ToInt64(),
                  klhelper::LogLevelWarning);
    return kRefused;
}

void CParticipantManagerBase::CheckAndSubscribeNewStream(const DataStream& stream)
{
    const std::vector<std::uint64_t> features = BuildSupportedStreamFeatures();
    // A type this client does not know supports nothing: only a stream that
    // requires no feature is taken.
    const std::uint64_t supported =
        stream.streamType < features.size() ? features[stream.streamType] : 0;
    const std::uint64_t required = stream.requiredFeatures;
    const bool unsupported = (required & ~supported) != 0;
    klhelper::Log(
        klhelper::LogFormat(unsupported ? L"CParticipantManagerBase::CheckAndSubscribeNewStream()"
                                          L": Stream requires unsupported features! "
                                          L"streamID=%1% type=%2% required=%3% supported=%4%"
                                        : L"CParticipantManagerBase::CheckAndSubscribeNewStream()"
                                          L": Subscribe stream now streamID=%1% type=%2% "
                                          L"required=%3% supported=%4%") %
            stream.streamID % stream.streamType % required % supported,
        klhelper::LogLevelInfo);
    if (!unsupported)
    {
        SendMeetingCommand(SubscribeCommand(stream.streamID, true));
    }
}

void CParticipantManagerBase::UnsubscribeStream(std::uint32_t streamID)
{
    SendMeetingCommand(SubscribeCommand(streamID, false));
}

std::map<std::uint32_t, CParticipantManagerBase::StreamEntry>
CParticipantManagerBase::CopyRegisteredStreams() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_streams;
}

}  // namespace klclientbase
