// The sending side of DataTransceiverInstanceKLStreams: gathering an own
// group, its detailed infos and its chunks.
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "datatransfer/transceiver/streams/OutgoingTransmission.h"
#include "datatransfer/transceiver/transmission/OwnerCallback.h"
#include "datatransfer/transceiver/transmission/TransmissionControl.h"
#include "datatransfer/transceiver/transmission/items/NSFileHandleStream.h"
#include "session/channel/CPseudoSocket.h"

namespace kldatatransceiver
{

namespace
{

constexpr std::uint32_t kTransmissionMode = 1;
constexpr std::uint32_t kAnyFormat = 0xFFFFFFFF;
constexpr std::size_t kNamesInLog = 4;

void LogSendingError(const wchar_t* text, std::uint32_t value)
{
    klhelper::Log(klhelper::LogFormat(text) % value, klhelper::LogLevelError);
}

// The first few names of a gathered group, for the log.
std::wstring FirstNamesForLog(const LegacyFileInfoGroup& group)
{
    std::vector<std::wstring> names;
    group.GetNames(names, false);
    std::wstring listed;
    for (std::size_t i = 0; i < names.size() && i < kNamesInLog; ++i)
    {
        listed += L" " + names[i];
    }
    if (names.size() >= kNamesInLog)
    {
        listed += L" and further files...";
    }
    return listed;
}

}  // namespace

bool DataTransceiverInstanceKLStreams::StartTransmission(std::uint32_t fileId)
{
    return StartTransmissions({fileId});
}

bool DataTransceiverInstanceKLStreams::StartTransmissions(const std::vector<std::uint32_t>& fileIds)
{
    LegacyFileInfoGroup group;
    {
        std::lock_guard<std::mutex> lock(m_localMutex);
        for (const auto id : fileIds)
        {
            const auto found = m_localFiles.find(id);
            if (found == m_localFiles.end())
            {
                LogSendingError(
                    L"DT: DataTransceiverInstanceKLStreams: fileInfoID %1% is not in remote "
                    L"FileInfoMap",
                    id);
                return false;
            }
            klhelper::Log(
                klhelper::LogFormat(L"DT: Start sharing file %1%") % found->second.GetFullPath(),
                klhelper::LogLevelInfo);
            group.Add(found->second);
        }
    }
    if (group.IsEmpty())
    {
        klhelper::Log(L"DT: DataTransceiverInstanceKLStreams: It is not allowed to send 0 files",
                      klhelper::LogLevelError);
        return false;
    }
    const std::uint32_t groupId = group.GetFirstId();
    auto record = std::make_shared<OutgoingTransmission>();
    record->gathering = std::make_unique<CAsyncTreeList>(
        [this](void*, std::uint32_t state, std::uint32_t jobId, const LegacyFileInfoGroup* gathered)
        { return OnFileGroupGathered(state, jobId, gathered); },
        nullptr);
    record->group = std::make_shared<LegacyFileInfoGroup>();
    record->transmitter = std::make_shared<Transmitter>(
        MakeOwnerCallback<TransmitterEvent, DataTransceiverInstanceKLStreams>(m_weakSelf,
                                                                              &OnTransmitterEvent),
        groupId, 0, std::make_shared<TransmissionControl>(kTransmissionMode, 0),
        klhelper::InvalidParticipantIdentifier);
    {
        std::lock_guard<std::mutex> lock(m_transmissionsMutex);
        m_retired.clear();
        if (m_transmissions.count(groupId) != 0)
        {
            LogSendingError(
                L"DT: DataTransceiverInstanceKLStreams: TransmissionID %1% is already in use",
                groupId);
            return false;
        }
        m_transmissions[groupId] = record;
    }
    record->gathering->StartJob(groupId, group);
    return true;
}

bool DataTransceiverInstanceKLStreams::RefusesTooLargeGroup(const LegacyFileInfoGroup& group,
                                                            std::uint32_t groupId)
{
    // No maximum (0) lets groups of any size go, as it lets files be offered.
    if (m_maxFileSize == 0 || group.TotalSize() <= m_maxFileSize)
    {
        return false;
    }
    const std::uint32_t firstId = group.GetFirstId();
    LegacyFileEventObject tooLarge(16);
    tooLarge.SetPath(group.FindById(firstId).GetFullPath());
    Report(tooLarge);
    klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverStreams: Not transmitting "
                                      L"fileGroup with ID %1% because it's file size is too "
                                      L"large.") %
                      groupId,
                  klhelper::LogLevelInfo);
    RemoveLocalFile(firstId);
    return true;
}

bool DataTransceiverInstanceKLStreams::AttachGatheredGroup(
    const LegacyFileInfoGroup& group, std::uint32_t groupId, std::uint16_t& announcement,
    std::shared_ptr<Transmitter>& transmitter, std::uint32_t& index, bool& hasFile)
{
    std::lock_guard<std::mutex> lock(m_transmissionsMutex);
    announcement = m_resendMarks.erase(groupId) != 0 ? 4 : 1;
    const auto found = m_transmissions.find(groupId);
    if (found == m_transmissions.end())
    {
        LogSendingError(
            L"DT: DataTransceiverInstanceKLStreams: Transmission %1% not in map anymore.", groupId);
        return false;
    }
    *found->second->group = group;
    found->second->group->ResetCursor();
    std::vector<std::wstring> paths;
    for (std::size_t i = 0; i < group.Size(); ++i)
    {
        paths.push_back(group.GetAt(i).GetFullPath());
    }
    transmitter = found->second->transmitter;
    transmitter->SetData(std::make_shared<NSFileHandleStream>(paths));
    hasFile = SkipToFile(*found->second->group);
    // The cursor's index: the folder entries before it were skipped.
    for (std::size_t i = 0; hasFile && i < group.Size(); ++i)
    {
        if (!group.GetAt(i).IsDirectory())
        {
            index = static_cast<std::uint32_t>(i);
            break;
        }
    }
    return true;
}

bool DataTransceiverInstanceKLStreams::UpdateSharedSize(std::uint32_t groupId,
                                                        std::uint64_t totalSize)
{
    std::lock_guard<std::mutex> lock(m_localMutex);
    const auto found = m_localFiles.find(groupId);
    if (found == m_localFiles.end())
    {
        LogSendingError(
            L"DT: DataTransceiverInstanceKLStreams: File with ID %1% not shared anymore.", groupId);
        return false;
    }
    found->second.SetSize(totalSize);
    return true;
}

bool DataTransceiverInstanceKLStreams::OnFileGroupGathered(std::uint32_t state,
                                                           std::uint32_t groupId,
                                                           const LegacyFileInfoGroup* gathered)
{
    if (state != CAsyncTreeList::kExpansionComplete && state != CAsyncTreeList::kNothingToExpand)
    {
        return true;
    }
    if (!gathered || gathered->IsEmpty())
    {
        LogSendingError(L"DT: DataTransceiverInstanceKLStreams: fileInfoGroup %1% is empty",
                        groupId);
        return false;
    }
    LegacyFileInfoGroup group = *gathered;
    const std::uint32_t firstId = group.GetFirstId();
    if (firstId == 0)
    {
        klhelper::Log(L"DT: DataTransceiverInstanceKLStreams: fileInfoGroup had an invalid ID",
                      klhelper::LogLevelError);
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverStreams: Gathered all information "
                                      L"about fileGroup %1%. Containing: %2%") %
                      groupId % FirstNamesForLog(group),
                  klhelper::LogLevelInfo);
    if (RefusesTooLargeGroup(group, groupId))
    {
        return false;
    }
    DataTransceiverDetailedGroup infos;
    infos.firstEntryId = firstId;
    infos.dataTransceiverId = m_dataTransceiverId;
    infos.groupId = groupId;
    std::shared_ptr<Transmitter> transmitter;
    std::uint32_t index = 0;
    bool hasFile = false;
    if (!AttachGatheredGroup(group, groupId, infos.announcement, transmitter, index, hasFile))
    {
        return false;
    }
    LegacyFileInfoGroup announced = group;
    announced.ClearPaths();
    infos.group = announced.Serialize(true);
    if (!UpdateSharedSize(groupId, group.TotalSize()))
    {
        return false;
    }
    LegacyFileEventObject known(4);
    known.SetParam2(firstId);
    known.SetFileId(groupId);
    known.SetSize(group.TotalSize());
    Report(known);
    if (GetFileGroupState(groupId) != kGroupIdle)
    {
        LogSendingError(
            L"DT: DataTransceiverInstanceKLStreams: Transmission %1% is already being sent",
            groupId);
        return false;
    }
    if (!SendControl(*infos.Build()))
    {
        klhelper::Log(
            L"DT: DataTransceiverInstanceKLStreams: FileInfosWithSubtrees could not be "
            L"send",
            klhelper::LogLevelError);
        return false;
    }
    SetFileGroupState(kGroupSending, groupId);
    if (hasFile)
    {
        TransmitFrom(transmitter, index);
        return true;
    }
    ReportFoldersOnlyGroupSent(firstId);
    return true;
}

void DataTransceiverInstanceKLStreams::ReportFoldersOnlyGroupSent(std::uint32_t firstId)
{
    LegacyFileEventObject complete(9);
    complete.SetParam2(firstId);
    complete.SetFileId(firstId);
    Report(complete);
    SetFileGroupState(kGroupSent, firstId);
}

bool DataTransceiverInstanceKLStreams::SkipToFile(LegacyFileInfoGroup& group)
{
    for (auto entry = group.Current(); entry; entry = group.Current())
    {
        if (!entry->IsDirectory())
        {
            return true;
        }
        group.Next();
    }
    return false;
}

void DataTransceiverInstanceKLStreams::TransmitFrom(const std::shared_ptr<Transmitter>& transmitter,
                                                    std::uint32_t index) const
{
    transmitter->Transmit(kAnyFormat, index, 0, {});
}

void DataTransceiverInstanceKLStreams::OnTransmitterEvent(
    const std::shared_ptr<DataTransceiverInstanceKLStreams>& self, const TransmitterEvent& event)
{
    if (self)
    {
        self->HandleTransmitterEvent(event);
    }
}

void DataTransceiverInstanceKLStreams::HandleTransmitterEvent(const TransmitterEvent& event)
{
    const std::uint32_t groupId = event.transmissionId;
    klhelper::BCommand chunk(klhelper::KLCmdDataTransceiverChunks, 4, nullptr);
    chunk.AddParamUInt(DataTransceiverChunks::kParamStream, groupId);
    chunk.AddParamUInt(kParamTransceiverId, m_dataTransceiverId);
    chunk.AddParamUInt(DataTransceiverChunks::kParamTransmission, groupId);
    const auto self = m_weakSelf.lock();
    LegacyFileEventObject report(0);
    report.SetFileId(groupId);
    switch (event.type)
    {
        case TransmitterEvent::Package:
        {
            report.SetType(5);
            report.SetParam1(event.length);
            Report(report);
            chunk.AddParam(DataTransceiverChunks::kParamData, event.data,
                           static_cast<std::int32_t>(event.length));
            m_socket->Send(
                chunk, kStreamChunkFlags, 1,
                [self](const klhelper::BCommand& response, int result)
                {
                    if (self)
                    {
                        self->OnChunkAcknowledged(response, result);
                    }
                },
                0);
            return;
        }
        case TransmitterEvent::LastPackageSent:
        {
            report.SetType(7);
            report.SetParam2(groupId);
            Report(report);
            const std::uint8_t finOk = DataTransceiverChunks::kFinFileOk;
            chunk.AddParam(DataTransceiverChunks::kParamFinRequest, &finOk, 1);
            m_socket->Send(
                chunk, kStreamChunkFlags, 1,
                [self](const klhelper::BCommand& response, int result)
                {
                    if (self)
                    {
                        self->OnFinFileAcknowledged(response, result);
                    }
                },
                0);
            return;
        }
        case TransmitterEvent::ReadError:
        {
            report.SetType(13);
            report.SetParam1(event.length);
            Report(report);
            klhelper::Log(L"DT: DataTransceiver(Tra): Sending FinFileAccess",
                          klhelper::LogLevelError);
            const std::uint8_t finAccess = DataTransceiverChunks::kFinFileAccess;
            chunk.AddParam(DataTransceiverChunks::kParamFinRequest, &finAccess, 1);
            m_socket->Send(chunk, kStreamChunkFlags, 1, nullptr, 0);
            return;
        }
        default:
            return;
    }
}

void DataTransceiverInstanceKLStreams::OnChunkAcknowledged(const klhelper::BCommand& response,
                                                           int result)
{
    const std::uint32_t id = ParseStreamReply(response, result);
    if (id == 0)
    {
        return;
    }
    std::shared_ptr<Transmitter> transmitter;
    {
        std::lock_guard<std::mutex> lock(m_transmissionsMutex);
        const auto found = m_transmissions.find(id);
        if (found == m_transmissions.end())
        {
            return;
        }
        transmitter = found->second->transmitter;
    }
    transmitter->Ack();
}

void DataTransceiverInstanceKLStreams::OnFinFileAcknowledged(const klhelper::BCommand& response,
                                                             int result)
{
    const std::uint32_t id = ParseStreamReply(response, result);
    if (id == 0)
    {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_transmissionsMutex);
        const auto found = m_transmissions.find(id);
        if (found == m_transmissions.end())
        {
            LogSendingError(
                L"DT: DataTransceiverInstanceKLStreams: TranmissionID %1% not found in "
                L"Transmissionnmap",
                id);
        }
        else
        {
            auto& group = *found->second->group;
            group.Next();
            if (SkipToFile(group))
            {
                const auto transmitter = found->second->transmitter;
                const std::uint32_t index = static_cast<std::uint32_t>(group.Next().second);
                group.ResetCursor();
                for (std::uint32_t i = 0; i < index; ++i)
                {
                    group.Next();
                }
                lock.unlock();
                TransmitFrom(transmitter, index);
                return;
            }
            // The transmitter may be the caller's own thread: it ends later.
            m_retired.push_back(found->second);
            m_transmissions.erase(found);
        }
    }
    LegacyFileEventObject complete(9);
    complete.SetParam2(id);
    complete.SetFileId(id);
    Report(complete);
    SetFileGroupState(kGroupSent, id);
}

void DataTransceiverInstanceKLStreams::RemoveTransmission(std::uint32_t groupId)
{
    std::shared_ptr<Transmitter> transmitter;
    {
        std::lock_guard<std::mutex> lock(m_transmissionsMutex);
        const auto found = m_transmissions.find(groupId);
        if (found == m_transmissions.end())
        {
            return;
        }
        // Kept until the next start or the end of the instance: this may run
        // on the record's own listing thread, which cannot join itself.
        transmitter = found->second->transmitter;
        m_retired.push_back(found->second);
        m_transmissions.erase(found);
    }
    // A removed group sends nothing more.
    transmitter->Abort();
}

std::uint32_t DataTransceiverInstanceKLStreams::GetFileGroupState(std::uint32_t groupId) const
{
    std::lock_guard<std::mutex> lock(m_groupStateMutex);
    const auto found = m_groupStates.find(groupId);
    return found == m_groupStates.end() ? kGroupIdle : found->second;
}

void DataTransceiverInstanceKLStreams::SetFileGroupState(std::uint32_t state, std::uint32_t groupId)
{
    if (groupId == 0)
    {
        LogSendingError(L"DT: DataTransceiverInstanceKLStreams: FileGroupID %1% is not a valid", 0);
        return;
    }
    std::lock_guard<std::mutex> lock(m_groupStateMutex);
    m_groupStates[groupId] = state;
}

}  // namespace kldatatransceiver
