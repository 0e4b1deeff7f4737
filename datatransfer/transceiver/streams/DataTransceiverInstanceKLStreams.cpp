/*
 * Turns local paths into offered session streams and reacts to what happens to those streams. A
 * path waits in a queue until a registration reply brings a stream ID, which from then on keys the
 * local file, its group state and its transmission. A subscription to an idle offered stream
 * starts the sending, while hub events put a stream back to idle or restart it. SetWeakSelf has to
 * come before Init or Activate, because events and signals are connected through the weak self.
 * Shared maps are locked for short scopes, with sends and interface callbacks made after the lock
 * is released.
 */
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"

#include <filesystem>
#include <fstream>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "core/net/DataStream.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/streams/OutgoingTransmission.h"
#include "datatransfer/transceiver/transmission/items/CFileWriterMac.h"
#include "network/meeting/MeetingCommands.h"
#include "participants/CParticipant.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{

namespace
{

// Offered files are streams of type 8 with a low priority, compression 2,
// not cached, property 102 set and feature bit 1 required.
constexpr std::uint32_t kOfferedStreamType = 8;
constexpr std::uint8_t kOfferedStreamPriority = 64;
constexpr std::uint32_t kOfferedStreamCompression = 2;
constexpr std::uint64_t kOfferedStreamFeatures = 1;
namespace meetingcommand = klnetwork::meetingcommand;
constexpr std::uint8_t kStreamsCloseType = meetingcommand::kCloseStream;
constexpr std::uint8_t kStreamsMeetingClass = meetingcommand::kClass;

// Registration and the destructor both walk this list, so an event added here is also
// unregistered. It needs a case in HandleEvent too, which otherwise logs it as unhandled.
constexpr klshared::eEventType kHubEvents[] = {
    klshared::EVENT_MEETING_RESET_CACHED_STREAM,
    klshared::EVENT_MEETING_RESTART_CACHED_STREAM,
    klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING,
};

std::atomic<std::uint32_t> g_nextId{0};

void LogStreamsError(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

}  // namespace

DataTransceiverInstanceKLStreams::DataTransceiverInstanceKLStreams(
    std::uint32_t dataTransceiverId, std::shared_ptr<klshared::CPseudoSocket> socket,
    GuiCallback guiCallback, std::uint32_t kind, std::uint32_t type,
    std::weak_ptr<klshared::CConnectParam> connectParam, std::uint64_t maxFileSize)
    : m_guiCallback(std::move(guiCallback)),
      m_maxFileSize(maxFileSize),
      m_version(L"2.0"),
      m_socket(std::move(socket)),
      m_kind(kind),
      m_type(type),
      m_dataTransceiverId(dataTransceiverId),
      m_connectParam(std::move(connectParam))
{
}

DataTransceiverInstanceKLStreams::~DataTransceiverInstanceKLStreams()
{
    // Passes the raw pointer because the weak self can no longer be locked once destruction has
    // begun. The loop also runs for an instance that never registered.
    for (const auto type : kHubEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
    // Transmitters and listing jobs end before the maps they report into.
    std::map<std::uint32_t, std::shared_ptr<OutgoingTransmission>> transmissions;
    {
        // The records are swapped out under the mutex and destroyed after it is released. Ending
        // one may wait for a thread that wants this same mutex, which would deadlock if it were
        // still held here.
        std::lock_guard<std::mutex> lock(m_transmissionsMutex);
        transmissions.swap(m_transmissions);
    }
    transmissions.clear();
}

// Without this call the weak self locks to null: hub events are not registered, the participant
// signals find no instance, and the replies to stream registrations are dropped.
void DataTransceiverInstanceKLStreams::SetWeakSelf(
    const std::weak_ptr<DataTransceiverInstanceKLStreams>& self)
{
    m_weakSelf = self;
}

std::uint32_t DataTransceiverInstanceKLStreams::NextId()
{
    // fetch_add returns the value before the increment, so the first ID is 0, the next 1.
    // Concurrent callers get different IDs until the 32-bit counter wraps.
    return g_nextId.fetch_add(1);
}

bool DataTransceiverInstanceKLStreams::SendControl(klhelper::BCommand& command) const
{
    // A missing socket gives the same false as a failed send, so callers handle both in one way.
    return m_socket && m_socket->Send(command, kControlCommandFlags, 1, nullptr, 0);
}

bool DataTransceiverInstanceKLStreams::SendCloseStream(std::uint32_t streamId) const
{
    klhelper::BCommand close(kStreamsCloseType, kStreamsMeetingClass, nullptr);
    close.AddParamUInt(meetingcommand::kParamResult, 0);
    close.AddParamUInt(meetingcommand::kParamStreamId, streamId);
    return SendControl(close);
}

bool DataTransceiverInstanceKLStreams::Init(bool reannounce)
{
    klhelper::Log(
        klhelper::LogFormat(L"DT: Sending InitSignal to DT %1%") % m_dataTransceiverId.load(),
        klhelper::LogLevelInfo);
    // Remembered before the flag changes, so that only the first successful Init connects events
    // and signals. A later Init(true) only announces again; connecting twice would deliver each
    // subscription twice.
    const bool wasInitialised = m_initialised;
    DataTransceiverInit init;
    init.dataTransceiverId = m_dataTransceiverId;
    init.version = m_version;
    init.instanceClass = static_cast<std::uint8_t>(m_kind);
    init.announcedAgain = reannounce;
    // On failure the flag is left as it was and nothing is registered, so a first Init can simply
    // be tried again.
    if (!SendControl(*init.Build()))
    {
        return false;
    }
    // Set before the events are connected, because OnSubscriberChanged turns subscriptions away
    // while the flag is false.
    m_initialised = true;
    SendFileInfos();
    if (!wasInitialised)
    {
        RegisterForEvents();
    }
    return true;
}

// Makes the instance ready without sending the init signal or the file list. It returns false once
// the instance is initialised, by either route, which keeps the signals from being connected a
// second time.
bool DataTransceiverInstanceKLStreams::Activate()
{
    if (m_initialised)
    {
        return false;
    }
    RegisterForEvents();
    m_initialised = true;
    return true;
}

void DataTransceiverInstanceKLStreams::RegisterForEvents()
{
    const auto self = m_weakSelf.lock();
    if (self)
    {
        for (const auto type : kHubEvents)
        {
            GetHub()->RegisterEvent(type, self);
        }
    }
    // The hub events above are registered even when no participant manager can be reached; only
    // the two stream signals are then left out.
    const auto connectParam = m_connectParam.lock();
    const auto participants = connectParam ? connectParam->GetParticipantManager() : nullptr;
    if (!participants)
    {
        LogStreamsError(L"CDataTransceiverInstanceKLStreams ConnectParam not available");
        return;
    }
    // The signal handlers hold a weak pointer, so a connected signal does not keep the instance
    // alive. Each call locks it first, which keeps the object in existence until the handler
    // returns.
    const std::weak_ptr<DataTransceiverInstanceKLStreams> weak = m_weakSelf;
    participants->ConnectStreamClosed(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto instance = weak.lock())
            {
                instance->OnStreamClosed(stream.streamID);
            }
        });
    // Once here rather than per registered stream, so that one subscription
    // starts one transmission.
    participants->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier&,
               bool subscribed)
        {
            if (const auto instance = weak.lock())
            {
                instance->OnSubscriberChanged(stream.streamID, subscribed);
            }
        });
}

// Refuses a directory with event 15 and a file over the limit with event 16, then queues the path.
// With `defer` it returns true with the path merely queued, and a later RegisterFileStreams(true)
// registers the gathered paths together.
bool DataTransceiverInstanceKLStreams::AddFile(const std::wstring& path, bool defer)
{
    const std::string narrow = klhelper::ToUtf8(path);
    std::error_code error;
    if (std::filesystem::is_directory(narrow, error))
    {
        LegacyFileEventObject event(15);
        event.SetPath(path);
        Report(event);
        return false;
    }
    std::ifstream file(narrow, std::ios::binary);
    // A limit of 0 means no limit. The comparison is strict: with a limit of 1000, a file of 1000
    // bytes is queued and one of 1001 is refused.
    if (file && m_maxFileSize != 0)
    {
        const auto size = std::filesystem::file_size(narrow, error);
        if (!error && size > m_maxFileSize)
        {
            Report(LegacyFileEventObject(16));
            return false;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_pending.push_back(path);
    }
    return defer || RegisterFileStreams(false);
}

// Requests one stream per file without passing a path along. The answers arrive later in
// OnStreamRegistered, which pairs them with the queue, so true means the requests were accepted
// and not that the files are already offered.
bool DataTransceiverInstanceKLStreams::RegisterFileStreams(bool wholeQueue)
{
    const auto connectParam = m_connectParam.lock();
    if (!connectParam)
    {
        LogStreamsError(
            L"CDataTransceiverInstanceKLStreams::RegisterFileStreams: weak pointer to "
            L"connection parameters has expired!");
        return false;
    }
    const auto participants = connectParam->GetParticipantManager();
    if (!participants)
    {
        LogStreamsError(
            L"CDataTransceiverInstanceKLStreams::RegisterFileStreams: pointer to participant "
            L"manager is invalid!");
        return false;
    }
    std::size_t count = 1;
    if (wholeQueue)
    {
        // The number is a snapshot: a path queued after this point gets no stream from this call.
        // The batch mark has to be set before the first request goes out, since a reply may arrive
        // while the loop is still running.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        count = m_pending.size();
        m_batch = true;
    }
    if (count == 0)
    {
        LogStreamsError(
            L"CDataTransceiverInstanceKLStreams::RegisterFileStreams: no file(s) to be "
            L"registered, cannot register new stream(s)");
        return false;
    }
    // The reply handler holds a shared pointer, unlike the signal handlers, so the instance stays
    // alive for as long as a registration is outstanding.
    const auto self = m_weakSelf.lock();
    bool all = true;
    for (std::size_t i = 0; i < count; ++i)
    {
        // The &= still evaluates its right side after a failure, so one refused stream does not
        // stop the later requests. With three files and the second refused, the first and third
        // are requested and the result is false.
        all &= participants->RegisterNewStream(
            kOfferedStreamType,
            [self](const klhelper::BCommand& reply, int result)
            {
                if (self)
                {
                    self->OnStreamRegistered(reply, result);
                }
            },
            kOfferedStreamPriority, false, kOfferedStreamCompression, true, false,
            kOfferedStreamFeatures, klhelper::InvalidParticipantIdentifier);
    }
    if (!all)
    {
        LogStreamsError(
            L"CDataTransceiverInstanceKLStreams::RegisterFileStreams: one or more streams "
            L"failed registration!");
    }
    return all;
}

// Zero stands for "no ID" throughout, so a timeout, a cancellation, an error result and a reply
// without an ID look alike to the caller and differ only in the log.
std::uint32_t DataTransceiverInstanceKLStreams::ParseStreamReply(const klhelper::BCommand& reply,
                                                                 int result)
{
    switch (result)
    {
        case 0:
            break;
        case 1:
            LogStreamsError(L"DT: DataTransceiverInstanceKLStreams: Callback_Timeout");
            return 0;
        case 2:
            klhelper::Log(L"DT: DataTransceiverInstanceKLStreams: Callback_Canceled",
                          klhelper::LogLevelWarning);
            return 0;
        default:
            LogStreamsError(L"DT: DataTransceiverInstanceKLStreams: Unknown CallbackResult");
            return 0;
    }
    // A reply without a result parameter counts as success; only a result that is present and not
    // zero is an error.
    if (ReadAtLeastU32(reply, meetingcommand::kParamResult).value_or(0) != 0)
    {
        LogStreamsError(L"DT: DataTransceiverInstanceKLStreams: error");
        return 0;
    }
    // The stream ID parameter is preferred, and the second one is read when the first is absent or
    // 0. A reply with no stream ID and 7 in the second parameter therefore gives 7.
    std::uint32_t id = ReadAtLeastU32(reply, meetingcommand::kParamStreamId).value_or(0);
    if (id == 0)
    {
        id = ReadAtLeastU32(reply, klhelper::BCommand::kParamStreamType).value_or(0);
    }
    if (id == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(
                L"DT: DataTransceiverInstanceKLStreams: StreamID/FileID %1% not allowed.") %
                0,
            klhelper::LogLevelError);
    }
    return id;
}

void DataTransceiverInstanceKLStreams::OnStreamRegistered(const klhelper::BCommand& reply,
                                                          int result)
{
    const std::uint32_t streamId = ParseStreamReply(reply, result);
    if (streamId == 0)
    {
        klhelper::Log(
            L"DT: DataTransceiverInstanceKLStreams::OnStreamRegistered(): streamID "
            L"could not be determined!",
            klhelper::LogLevelWarning);
        return;
    }
    std::wstring path;
    bool moreToCome = false;
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        if (m_pending.empty())
        {
            LogStreamsError(
                L"DT: DataTransceiverInstanceKLStreams::OnStreamRegistered(): FileQueue "
                L"waiting for registry is empty");
            return;
        }
        // The reply does not say which path it belongs to, so it takes the oldest one: the first
        // successful reply gets the path that was queued first. The queue must therefore stay in
        // order.
        path = m_pending.front();
        m_pending.pop_front();
        // Decided under the same lock as the removal, so that two replies arriving together cannot
        // both see themselves as the last.
        moreToCome = m_batch && !m_pending.empty();
    }
    const auto connectParam = m_connectParam.lock();
    const auto participants = connectParam ? connectParam->GetParticipantManager() : nullptr;
    if (!participants)
    {
        LogStreamsError(L"DT: Invalid connection parameters (Ptr invalid)");
        return;
    }
    LegacyFileInfo info(klhelper::ToUtf8(path), streamId);
    // The owner is this participant, since only its own files reach the local map here. Identifier
    // and name are looked up before m_localMutex is taken.
    const auto me = participants->GetMyParticipantIdentifier();
    info.SetOwner(me);
    info.SetOwnerName(participants->GetParticipant(me).GetName());
    {
        std::lock_guard<std::mutex> lock(m_localMutex);
        m_localFiles[streamId] = info;
    }
    // In a batch only the reply that empties the queue announces. With three queued files the
    // first two replies leave 2 and 1 paths and stay quiet, and the third leaves 0, reports event
    // 3 and sends the list once. Outside a batch each reply announces.
    if (!moreToCome)
    {
        Report(LegacyFileEventObject(3));
        if (!SendFileInfos())
        {
            LogStreamsError(
                L"DT: DataTransceiverInstanceKLStreams::OnStreamRegistered(): FileInfos "
                L"could not be sent");
        }
    }
}

bool DataTransceiverInstanceKLStreams::RemoveLocalFile(std::uint32_t fileId)
{
    {
        // Erasing doubles as the test for existence: an unknown ID returns false with nothing
        // sent. As the file is gone from the map before the stream is closed, a subscription
        // arriving in between is ignored by OnSubscriberChanged.
        std::lock_guard<std::mutex> lock(m_localMutex);
        if (m_localFiles.erase(fileId) == 0)
        {
            return false;
        }
    }
    if (!SendCloseStream(fileId))
    {
        LogStreamsError(
            L"DT: DataTransceiverInstanceKLStreams: Couldn't remove fileStream from router");
        return false;
    }
    SetFileGroupState(kGroupIdle, fileId);
    // Before initialisation there is no list to correct on the other side, so only the local steps
    // are done.
    if (m_initialised && !SendFileInfos())
    {
        LogStreamsError(L"DT: DataTransceiverInstanceKLStreams: Can't send fileInfos.");
        return false;
    }
    Report(LegacyFileEventObject(3));
    RemoveTransmission(fileId);
    return true;
}

bool DataTransceiverInstanceKLStreams::RemoveAllFiles()
{
    // The IDs are copied first because the loop below erases from the map and sends commands,
    // neither of which may happen while iterating under the mutex.
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard<std::mutex> lock(m_localMutex);
        for (const auto& file : m_localFiles)
        {
            ids.push_back(file.first);
        }
    }
    for (const auto id : ids)
    {
        // Here a file leaves the map only after its close command went out. If the second of three
        // fails, the first is gone, the second and third are still offered, and the call ends
        // without sending a list.
        if (!SendCloseStream(id))
        {
            LogStreamsError(
                L"DT: DataTransceiverInstanceKLStreams: Couldn't remove fileStream from router");
            return false;
        }
        SetFileGroupState(kGroupIdle, id);
        {
            std::lock_guard<std::mutex> lock(m_localMutex);
            m_localFiles.erase(id);
        }
        RemoveTransmission(id);
    }
    // One list covers the whole removal, instead of one per file as with repeated RemoveLocalFile
    // calls.
    SendFileInfos();
    return true;
}

// Compares the session ID of the event with that of this connection. An event without properties,
// or one that arrives after the connection parameters are gone, counts as foreign and is ignored.
bool DataTransceiverInstanceKLStreams::IsForeignEvent(
    const std::shared_ptr<klshared::CEventProperties>& properties) const
{
    const auto connectParam = m_connectParam.lock();
    return !connectParam || !properties ||
           static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SESSION_ID)) !=
               connectParam->sessionID;
}

void DataTransceiverInstanceKLStreams::MarkForResend(std::uint32_t streamId)
{
    std::lock_guard<std::mutex> lock(m_transmissionsMutex);
    // Kept in a set, so marking a stream twice is the same as once. The set shares the mutex of
    // the transmissions.
    m_resendMarks.insert(streamId);
}

void DataTransceiverInstanceKLStreams::RestartOwnCachedStream(std::uint32_t streamId,
                                                              LegacyFileEventObject& event)
{
    // Read before the state is overwritten below, as it decides about the restart: only a group
    // that was being sent starts again at once. One that was idle or already sent is left idle and
    // waits for the next subscription.
    const std::uint32_t previous = GetFileGroupState(streamId);
    // The old record goes, the mark is set and the state returns to idle before StartTransmission,
    // so the new transmission does not meet remains of the old one.
    RemoveTransmission(streamId);
    MarkForResend(streamId);
    SetFileGroupState(kGroupIdle, streamId);
    event.SetType(18);
    Report(event);
    if (previous == kGroupSending && !StartTransmission(streamId))
    {
        klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams::"
                                          L"HandleEvent(): Could not send file with "
                                          L"ID %1%") %
                          streamId,
                      klhelper::LogLevelError);
    }
}

void DataTransceiverInstanceKLStreams::RestartReceivedCachedStream(std::uint32_t streamId)
{
    const auto reception = FindReception(streamId);
    if (!reception)
    {
        klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams::"
                                          L"HandleEvent(): Subscribed, but ReceptionID "
                                          L"%1% is not in ReceptionMap") %
                          streamId,
                      klhelper::LogLevelError);
        return;
    }
    if (!reception->writer)
    {
        LogStreamsError(
            L"DT: DataTransceiverInstanceKLStreams::HandleEvent(): No Writer "
            L"available for TransmissionID");
        return;
    }
    // What was written so far is dropped, as the stream is delivered anew. Unsubscribing has to
    // precede subscribing; the other way round this side would end up unsubscribed. The reception
    // stays in its map for the data to come.
    reception->writer->DiscardFile();
    SendSubscribe(streamId, false);
    SendSubscribe(streamId, true);
}

void DataTransceiverInstanceKLStreams::HandleEvent(
    klshared::eEventType type, std::shared_ptr<klshared::CEventProperties> properties)
{
    const auto connectParam = m_connectParam.lock();
    if (!connectParam || IsForeignEvent(properties))
    {
        return;
    }
    // The properties may be read from here on because IsForeignEvent has already turned away a
    // null pointer.
    const auto streamId =
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_STREAM_ID));
    const auto participants = connectParam->GetParticipantManager();
    // Decides between the sending and the receiving side of an event. Without a participant
    // manager the stream counts as not owned.
    const bool ownStream = participants && participants->GetStreamSource(streamId) ==
                                               participants->GetMyParticipantIdentifier();
    LegacyFileEventObject event(0);
    event.SetFileId(streamId);
    switch (type)
    {
        case klshared::EVENT_MEETING_RESTART_CACHED_STREAM:
            if (ownStream)
            {
                RestartOwnCachedStream(streamId, event);
                return;
            }
            // Event 18 follows whether or not a reception was found to restart.
            RestartReceivedCachedStream(streamId);
            event.SetType(18);
            Report(event);
            return;
        case klshared::EVENT_MEETING_RESET_CACHED_STREAM:
            if (!ownStream)
            {
                klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams::"
                                                  L"HandleEvent(): Got "
                                                  L"EVENT_MEETING_RESET_CACHED_STREAM although "
                                                  L"I'm not the owner of the file with ID %1%") %
                                  streamId,
                              klhelper::LogLevelError);
                return;
            }
            // A reset, unlike a restart, sends nothing by itself. The idle state lets the next
            // subscription start the transmission, since OnSubscriberChanged ignores groups in
            // another state.
            SetFileGroupState(kGroupIdle, streamId);
            RemoveTransmission(streamId);
            MarkForResend(streamId);
            event.SetType(17);
            Report(event);
            return;
        case klshared::EVENT_NEW_CLIENT_UP_AND_RUNNING:
            // A newcomer has missed the earlier announcement, so the init signal and the file list
            // go out again. Participant ID 0 is ignored, and so is the event before this instance
            // is initialised.
            if (m_initialised && properties->GetInt64(klshared::PROPERTY_PARTICIPANT_ID) != 0)
            {
                Init(true);
            }
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams::"
                                              L"HandleEvent(): Unhandled event type: %1% has "
                                              L"been catched") %
                              static_cast<int>(type),
                          klhelper::LogLevelError);
    }
}

// Ends both roles a closed stream can have here: a running reception is discarded and reported
// with event 21, and an entry in the remote list is withdrawn. Either can be present without the
// other.
void DataTransceiverInstanceKLStreams::OnStreamClosed(std::uint32_t streamId)
{
    std::shared_ptr<Reception> reception;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto found = m_receptions.find(streamId);
        if (found != m_receptions.end())
        {
            // The shared pointer keeps group and writer usable after the erase. Since the entry is
            // gone before the writer is told to discard, a report from the writer or a second
            // close finds no reception under this ID.
            reception = found->second;
            m_receptions.erase(found);
        }
    }
    if (reception)
    {
        reception->writer->DiscardFile();
        LegacyFileEventObject event(21);
        event.SetPath(reception->group->FindById(streamId).GetName());
        event.SetSecondText(reception->group->GetOwnerName());
        event.SetParam2(streamId);
        event.SetFileId(streamId);
        Report(event);
    }
    bool remote = false;
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        // Only the answer is taken out of the lock. m_remoteMutex is not recursive, so it has to
        // be free before another method that works on the remote files is called.
        remote = m_remoteFiles.count(streamId) != 0;
    }
    if (remote)
    {
        RemoveRemoteFile(streamId);
    }
}

void DataTransceiverInstanceKLStreams::OnSubscriberChanged(std::uint32_t streamId, bool subscribed)
{
    if (!m_initialised)
    {
        LogStreamsError(
            L"DT: DataTransceiverInstanceKLStreams::HandleEvent(): DataTransceiver is not "
            L"initialized, so no files can be subscribed");
        return;
    }
    {
        // The signal is connected once for the participant manager and not per file, so it also
        // brings streams that are not offered here; those are skipped silently.
        std::lock_guard<std::mutex> lock(m_localMutex);
        if (m_localFiles.count(streamId) == 0)
        {
            return;
        }
    }
    // Only the first subscriber starts the sending. A second one finds the state at 1 (sending) or
    // 2 (sent) and changes nothing, and an unsubscription does not stop a running transmission.
    if (!subscribed || GetFileGroupState(streamId) != kGroupIdle)
    {
        return;
    }
    if (!StartTransmission(streamId))
    {
        klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams::HandleEvent(): "
                                          L"File with ID %1% could not be sent") %
                          streamId,
                      klhelper::LogLevelError);
    }
}

void DataTransceiverInstanceKLStreams::SetGuiCallback(GuiCallback callback)
{
    // Tested before the move, because a moved-from std::function has no dependable state.
    const bool attached = static_cast<bool>(callback);
    {
        std::lock_guard<std::mutex> lock(m_guiMutex);
        m_guiCallback = std::move(callback);
    }
    // Emptying it is how the interface lets go (a file box that closes): it
    // has nobody to tell.
    if (attached)
    {
        // Called after the lock is released, since Deliver takes m_guiMutex itself and a second
        // lock on the same thread would block.
        Report(LegacyFileEventObject(2));
    }
}

std::uint32_t DataTransceiverInstanceKLStreams::CallGuiCallback(
    const LegacyFileEventObject& event) const
{
    // A question without anyone to answer it is logged as a warning, where a plain notice is only
    // verbose. The 0 returned then cannot be told apart from a callback that answers 0.
    return Deliver(event, klhelper::LogLevelWarning);
}

void DataTransceiverInstanceKLStreams::Report(LegacyFileEventObject event) const
{
    // Before the interface attaches and after it let go, events have nobody
    // to reach, and need none.
    Deliver(event, klhelper::LogLevelVerbose);
}

std::uint32_t DataTransceiverInstanceKLStreams::Deliver(const LegacyFileEventObject& event,
                                                        int levelWhenEmpty) const
{
    // A copy is called outside the mutex, so the callback may itself call SetGuiCallback without
    // blocking. The price is that a callback just replaced can still be running, or be called once
    // more, after SetGuiCallback has returned.
    GuiCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_guiMutex);
        callback = m_guiCallback;
    }
    if (!callback)
    {
        klhelper::Log(L"DataTransceiver.CallGuiCallback: callback empty", levelWhenEmpty);
        return 0;
    }
    return callback(event);
}

// Adds offered, remote and still queued files: 2, 3 and 1 give 6. The three locks are taken one
// after another and never together, so the sum is no snapshot of a single moment while files move
// between the containers.
std::uint32_t DataTransceiverInstanceKLStreams::GetFileCount() const
{
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(m_localMutex);
        count += m_localFiles.size();
    }
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        count += m_remoteFiles.size();
    }
    std::lock_guard<std::mutex> lock(m_pendingMutex);
    return static_cast<std::uint32_t>(count + m_pending.size());
}

bool DataTransceiverInstanceKLStreams::HasTransmissions() const
{
    std::lock_guard<std::mutex> lock(m_transmissionsMutex);
    return !m_transmissions.empty();
}

// Returns a group built under the lock, which the caller can go through without holding it. The
// entries come in ascending file ID order, as the map is sorted by key.
LegacyFileInfoGroup DataTransceiverInstanceKLStreams::GetRemoteFileInfos() const
{
    LegacyFileInfoGroup group;
    std::lock_guard<std::mutex> lock(m_remoteMutex);
    for (const auto& file : m_remoteFiles)
    {
        group.Add(file.second);
    }
    return group;
}

// Holds only files whose stream has been registered. A path still in the queue has no ID yet and
// is missing here, though GetFileCount includes it.
LegacyFileInfoGroup DataTransceiverInstanceKLStreams::GetLocalFileInfos() const
{
    LegacyFileInfoGroup group;
    std::lock_guard<std::mutex> lock(m_localMutex);
    for (const auto& file : m_localFiles)
    {
        group.Add(file.second);
    }
    return group;
}

}  // namespace kldatatransceiver
