// The file lists and the receiving side of DataTransceiverInstanceKLStreams.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "datatransfer/transceiver/transmission/OwnerCallback.h"
#include "datatransfer/transceiver/transmission/items/CFileWriterMac.h"
#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"
#include "network/meeting/MeetingCommands.h"
#include "platform/text/ControlCharacterEscape.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{

namespace
{

namespace meetingcommand = klnetwork::meetingcommand;
constexpr std::uint8_t kSubscribeType = meetingcommand::kSubscribeStream;
constexpr std::uint8_t kReceivingMeetingClass = meetingcommand::kClass;
constexpr std::uint32_t kModeOverwriteExisting = 3;
constexpr std::uint32_t kModeAskOnly = 2;

void LogReceivingError(const wchar_t* text)
{
    klhelper::Log(text, klhelper::LogLevelError);
}

void LogReceivingError(const wchar_t* text, std::uint32_t value)
{
    klhelper::Log(klhelper::LogFormat(text) % value, klhelper::LogLevelError);
}

const wchar_t kNotProcessed[] =
    L"DT: DataTransceiverInstanceKLStreams: could not process KLCmdDataTransceiverChunks command";

}  // namespace

bool DataTransceiverInstanceKLStreams::SendFileInfos()
{
    if (!m_initialised)
    {
        LogReceivingError(
            L"DT: DataTransceiverInstanceKLStreams: Can't send fileInfos because DT is not "
            L"initiated.");
        return false;
    }
    LegacyFileInfoGroup group = GetLocalFileInfos();
    if (group.IsEmpty())
    {
        group.Add(LegacyFileInfo());
    }
    klhelper::Log(klhelper::LogFormat(
                      L"DataTransceiverInstanceKLStreams::SendFileInfos: DT:%1% NumFiles:%2%") %
                      m_dataTransceiverId.load() % group.Size(),
                  klhelper::LogLevelInfo);
    DataTransceiverFileList list;
    list.dataTransceiverId = m_dataTransceiverId;
    list.group = group.Serialize(true);
    return SendControl(*list.Build());
}

bool DataTransceiverInstanceKLStreams::ProcessInfos(const klhelper::BCommand& command)
{
    if (command.GetCommandType() != klhelper::KLCmdDataTransceiverInfos)
    {
        LogReceivingError(
            L"DT: DataTransceiverInstanceKLStreams: %1% is no KLCmdDataTransceiverInfos "
            L"command",
            command.GetCommandType());
        return false;
    }
    const std::uint32_t destination = ReadAtLeastU32(command, kParamTransceiverId).value_or(0);
    if (destination != m_dataTransceiverId)
    {
        klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams: "
                                          L"KLCmdDataTransceiverInfos had wrong DestinationID: "
                                          L"%1% instead of %2%") %
                          destination % m_dataTransceiverId.load(),
                      klhelper::LogLevelError);
        return false;
    }
    if (command.HasParam(DataTransceiverFileList::kParamGroup))
    {
        const auto bytes = command.GetParam(DataTransceiverFileList::kParamGroup);
        if (LegacyFileInfoGroup::IsValidSerialisedGroup(bytes.Data(), bytes.Length()))
        {
            StoreRemoteList(LegacyFileInfoGroup(bytes), command.GetParticipantIdentifier());
            return true;
        }
        LogReceivingError(L"DT: DataTransceiverKLCommands: malformed data entry");
    }
    return BeginRequestedGroup(command);
}

// A partner's list of offered files replaces what it offered before.
void DataTransceiverInstanceKLStreams::StoreRemoteList(
    const LegacyFileInfoGroup& list, const klhelper::ParticipantIdentifier& sender)
{
    const bool newFile = ReplaceRemoteFiles(list, sender);
    LegacyFileEventObject event(2);
    event.SetParticipant(sender);
    Report(event);
    const auto connectParam = m_connectParam.lock();
    const auto mainThread = GetMainThreadCall();
    if (newFile && connectParam && mainThread)
    {
        const auto sessionId = static_cast<std::int32_t>(connectParam->sessionID);
        mainThread->PostAsync(
            [sessionId]
            {
                auto properties = std::make_shared<klshared::CEventProperties>();
                properties->SetInt(klshared::PROPERTY_SESSION_ID, sessionId);
                klshared::CEventHub::GetInstance()->RaiseEvent(
                    klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED, properties);
            });
    }
}

bool DataTransceiverInstanceKLStreams::ReplaceRemoteFiles(
    const LegacyFileInfoGroup& list, const klhelper::ParticipantIdentifier& sender)
{
    bool newFile = false;
    std::lock_guard<std::mutex> lock(m_remoteMutex);
    for (std::size_t i = 0; i < list.Size(); ++i)
    {
        const auto id = list.GetAt(i).GetId();
        newFile |= id != 0 && m_remoteFiles.count(id) == 0;
    }
    for (auto it = m_remoteFiles.begin(); it != m_remoteFiles.end();)
    {
        it = it->second.GetOwner() == sender ? m_remoteFiles.erase(it) : std::next(it);
    }
    for (std::size_t i = 0; i < list.Size(); ++i)
    {
        LegacyFileInfo entry = list.GetAt(i);
        if (entry.GetId() == 0)
        {
            continue;
        }
        // A name that could not be stored as it reads is not offered.
        if (!IsAcceptableEntryName(entry.GetName()))
        {
            klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams: "
                                              L"file %1% with the name \"%2%\" is "
                                              L"not listed") %
                              entry.GetId() % klplatform::EscapeControlCharacters(entry.GetName()),
                          klhelper::LogLevelWarning);
            continue;
        }
        entry.SetOwnerName(list.GetOwnerName());
        entry.SetOwner(sender);
        m_remoteFiles[entry.GetId()] = entry;
    }
    return newFile;
}

// The partner answers a request with the group of a reception: its entries
// are written from the first on.
bool DataTransceiverInstanceKLStreams::BeginRequestedGroup(const klhelper::BCommand& command)
{
    const auto groupId = ReadAtLeastU32(command, DataTransceiverDetailedGroup::kParamGroupId);
    if (!groupId)
    {
        return false;
    }
    const auto bytes = command.GetParam(DataTransceiverDetailedGroup::kParamGroup);
    if (!command.HasParam(DataTransceiverDetailedGroup::kParamGroup) ||
        !LegacyFileInfoGroup::IsValidSerialisedGroup(bytes.Data(), bytes.Length()))
    {
        LogReceivingError(
            L"DT: DataTransceiverInstanceKLStreams: An unexpected request packet arrived");
        return false;
    }
    auto group = std::make_shared<LegacyFileInfoGroup>(bytes);
    LegacyFileEventObject event(4);
    event.SetParam2(group->GetFirstId());
    event.SetFileId(*groupId);
    event.SetSize(group->TotalSize());
    Report(event);
    std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
    const auto found = m_receptions.find(*groupId);
    if (found == m_receptions.end())
    {
        klhelper::Log(
            L"DT: DataTransceiverInstanceKLStreams: File not available (anymore) - "
            L"dropping request",
            klhelper::LogLevelWarning);
        return false;
    }
    const auto reception = found->second;
    reception->group = group;
    reception->group->ResetCursor();
    reception->entryBytes = 0;
    // The entries below a requested folder were never asked about: they
    // take free names rather than replace what is there.
    reception->writer->SetKeepExisting(reception->keepExisting || group->ContainsDirectory());
    return BeginEntry(*reception->writer, reception->group->Current());
}

bool DataTransceiverInstanceKLStreams::RemoveRemoteFile(std::uint32_t fileId)
{
    klhelper::ParticipantIdentifier owner;
    {
        std::lock_guard<std::mutex> lock(m_remoteMutex);
        const auto found = m_remoteFiles.find(fileId);
        if (found == m_remoteFiles.end())
        {
            return false;
        }
        owner = found->second.GetOwner();
        m_remoteFiles.erase(found);
    }
    LegacyFileEventObject event(2);
    event.SetParticipant(owner);
    Report(event);
    return true;
}

bool DataTransceiverInstanceKLStreams::RequestFile(std::uint32_t fileId, const std::wstring& folder,
                                                   std::uint32_t mode)
{
    return RequestFiles({fileId}, folder, mode);
}

bool DataTransceiverInstanceKLStreams::RequestFiles(const std::vector<std::uint32_t>& fileIds,
                                                    const std::wstring& folder, std::uint32_t mode)
{
    if (fileIds.empty())
    {
        LogReceivingError(
            L"DataTransceiverInstanceKLStreams::RequestFiles: request vector is empty");
        return false;
    }
    const std::string target = klhelper::ToUtf8(folder);
    std::error_code error;
    if (!std::filesystem::is_directory(target, error) || ::access(target.c_str(), R_OK | W_OK) != 0)
    {
        LegacyFileEventObject event(14);
        event.SetPath(folder);
        Report(event);
        return false;
    }
    LegacyFileInfoGroup existing;
    LegacyFileInfoGroup inaccessible;
    if (!SortRequestedEntries(fileIds, target, mode, existing, inaccessible))
    {
        return false;
    }
    m_overwriteDecision = 0;
    m_questionsActive = true;
    m_targetFolder = target;
    m_requestedIds = fileIds;
    const auto ask = [this](void*, const LegacyFileInfo& entry, std::uint32_t index)
    { return AskOverwrite(entry, index); };
    if (!existing.IsEmpty())
    {
        m_questionType = 12;
        m_existsPhase = true;
        if (!existing.ForEach(nullptr, ask))
        {
            return true;
        }
    }
    if (!inaccessible.IsEmpty())
    {
        m_questionType = 13;
        m_existsPhase = false;
        if (!inaccessible.ForEach(nullptr, ask))
        {
            return true;
        }
    }
    SubscribeRequested(folder, mode);
    return true;
}

// Puts each requested entry that is already at the target into `existing`
// (unless `mode` overwrites) and each whose place cannot be looked at into
// `inaccessible`. False, with a warning, when an id is not offered.
bool DataTransceiverInstanceKLStreams::SortRequestedEntries(
    const std::vector<std::uint32_t>& fileIds, const std::string& target, std::uint32_t mode,
    LegacyFileInfoGroup& existing, LegacyFileInfoGroup& inaccessible) const
{
    std::error_code error;
    std::lock_guard<std::mutex> lock(m_remoteMutex);
    for (const auto id : fileIds)
    {
        const auto found = m_remoteFiles.find(id);
        if (found == m_remoteFiles.end())
        {
            klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams: An "
                                              L"error occurred looking for file ID %1% - not "
                                              L"found") %
                              id,
                          klhelper::LogLevelWarning);
            return false;
        }
        const LegacyFileInfo& entry = found->second;
        const std::filesystem::path path =
            std::filesystem::path(target) / klhelper::ToUtf8(entry.GetName());
        const auto status = std::filesystem::status(path, error);
        if (entry.IsDirectory() ? std::filesystem::is_directory(status)
                                : static_cast<bool>(std::ifstream(path)))
        {
            if (mode != kModeOverwriteExisting)
            {
                existing.Add(entry);
            }
        }
        else if (status.type() == std::filesystem::file_type::none ||
                 (error && status.type() != std::filesystem::file_type::not_found))
        {
            inaccessible.Add(entry);
            klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams: An "
                                              L"error occurred looking for file %1%. You may "
                                              L"have no access to the parent folder") %
                              path.wstring(),
                          klhelper::LogLevelError);
        }
        else if (std::filesystem::exists(status) && !entry.IsDirectory())
        {
            if (mode != kModeOverwriteExisting)
            {
                existing.Add(entry);
                klhelper::Log(klhelper::LogFormat(L"DT: DataTransceiverInstanceKLStreams: File "
                                                  L"%1% exists but is used by another "
                                                  L"filetransfer / process.") %
                                  path.wstring(),
                              klhelper::LogLevelError);
            }
        }
    }
    return true;
}

// Subscribes to each requested file that is still offered (not in the mode
// that only asks) and reports each that is not.
void DataTransceiverInstanceKLStreams::SubscribeRequested(const std::wstring& folder,
                                                          std::uint32_t mode)
{
    for (const auto id : std::vector<std::uint32_t>(m_requestedIds))
    {
        bool known = false;
        {
            std::lock_guard<std::mutex> lock(m_remoteMutex);
            known = m_remoteFiles.count(id) != 0;
        }
        if (!known)
        {
            Report(LegacyFileEventObject(20));
        }
        else if (mode != kModeAskOnly)
        {
            SubscribeFile(id, folder, false);
        }
    }
}

bool DataTransceiverInstanceKLStreams::AskOverwrite(const LegacyFileInfo& entry,
                                                    std::uint32_t index)
{
    LegacyFileEventObject event(m_questionType);
    event.SetPath(klhelper::Utf8ToWString(
        (std::filesystem::path(m_targetFolder) / klhelper::ToUtf8(entry.GetName())).string()));
    event.SetParam2(entry.GetId());
    event.SetIndex(index);
    event.SetDecision(m_overwriteDecision);
    std::uint32_t answer = CallGuiCallback(event);
    if (m_overwriteDecision != 0)
    {
        answer = m_overwriteDecision;
    }
    if (m_existsPhase && answer == 5)
    {
        m_overwriteDecision = 4;
    }
    if (answer == 3)
    {
        m_overwriteDecision = 2;
    }
    if (answer == 2 || answer == 3)
    {
        m_requestedIds.erase(
            std::remove(m_requestedIds.begin(), m_requestedIds.end(), entry.GetId()),
            m_requestedIds.end());
    }
    if (answer == 1)
    {
        m_requestedIds.clear();
        m_questionsActive = false;
        return false;
    }
    return true;
}

void DataTransceiverInstanceKLStreams::SubscribeFile(std::uint32_t fileId,
                                                     const std::wstring& folder, bool keepExisting)
{
    auto reception = std::make_shared<Reception>();
    reception->group = std::make_shared<LegacyFileInfoGroup>();
    reception->writer = std::make_shared<CFileWriterMac>(
        MakeOwnerCallback<FileWriterEvent, DataTransceiverInstanceKLStreams>(m_weakSelf,
                                                                             &OnFileWriterEvent),
        fileId, folder);
    reception->keepExisting = keepExisting;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        m_receptions[fileId] = reception;
    }
    SendSubscribe(fileId, true);
}

void DataTransceiverInstanceKLStreams::SendSubscribe(std::uint32_t streamId, bool subscribe) const
{
    klhelper::BCommand command(kSubscribeType, kReceivingMeetingClass, nullptr);
    command.AddParamUInt(meetingcommand::kParamStreamId, streamId);
    command.AddParamUInt(meetingcommand::kParamResult, 0);
    const std::uint8_t value = subscribe ? 1 : 0;
    command.AddParam(meetingcommand::subscribestream::kParamSubscribe, &value, 1);
    SendControl(command);
}

std::shared_ptr<DataTransceiverInstanceKLStreams::Reception>
DataTransceiverInstanceKLStreams::FindReception(std::uint32_t groupId) const
{
    std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
    const auto found = m_receptions.find(groupId);
    return found == m_receptions.end() ? nullptr : found->second;
}

bool DataTransceiverInstanceKLStreams::BeginEntry(CFileWriterMac& writer,
                                                  const std::optional<LegacyFileInfo>& entry)
{
    return entry ? writer.CreateFile(*entry) : writer.FinishTransfer();
}

bool DataTransceiverInstanceKLStreams::CancelReception(std::uint32_t fileId)
{
    std::shared_ptr<CFileWriterMac> writer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto found = m_receptions.find(fileId);
        if (found == m_receptions.end())
        {
            return false;
        }
        if (found->second->group->IsEmpty())
        {
            m_receptions.erase(found);
            return true;
        }
        writer = found->second->writer;
    }
    return writer->AbortFile();
}

bool DataTransceiverInstanceKLStreams::CancelAllReceptions()
{
    std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
    bool all = true;
    for (auto it = m_receptions.begin(); it != m_receptions.end();)
    {
        const auto reception = it->second;
        ++it;
        all &= reception->writer->AbortFile();
    }
    return all;
}

bool DataTransceiverInstanceKLStreams::ProcessChunks(const klhelper::BCommand& command)
{
    const auto groupId = ReadAtLeastU32(command, DataTransceiverChunks::kParamTransmission);
    if (!groupId)
    {
        LogReceivingError(L"DT: DataTransceiverInstanceKLStreams: Received packet without fileID");
        return false;
    }
    const auto reception = FindReception(*groupId);
    if (reception && !IsFromStreamOwner(command, *groupId))
    {
        LogReceivingError(
            L"DT: DataTransceiverInstanceKLStreams: chunk for stream %1% from a participant "
            L"that does not own it",
            *groupId);
        return false;
    }
    if (command.HasParam(DataTransceiverChunks::kParamData))
    {
        return WriteChunk(command, reception, *groupId);
    }
    if (command.HasParam(DataTransceiverChunks::kParamFinRequest))
    {
        return FinishEntry(command, reception, *groupId);
    }
    if (command.HasParam(DataTransceiverChunks::kParamFinSession))
    {
        const auto value = command.GetParamUChar(DataTransceiverChunks::kParamFinSession).second;
        if (value != 1 && value != 2)
        {
            LogReceivingError(kNotProcessed);
            return false;
        }
        if (!reception || !reception->writer)
        {
            LogReceivingError(
                L"DT: DataTransceiverInstanceKLStreams: Transmission %1% not in map anymore.",
                *groupId);
            return false;
        }
        const bool aborted = reception->writer->AbortFile();
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        if (m_receptions.erase(*groupId) == 0)
        {
            LogReceivingError(
                L"DT: DataTransceiverInstanceKLStreams: fileGroupID %1% is not in remote "
                L"ReceptionMap",
                *groupId);
            return false;
        }
        return aborted;
    }
    LogReceivingError(L"DT: DataTransceiverInstanceKLStreams: Received malformed packet");
    return false;
}

// Data of the current entry, at most as much as the entry announced.
bool DataTransceiverInstanceKLStreams::WriteChunk(const klhelper::BCommand& command,
                                                  const std::shared_ptr<Reception>& reception,
                                                  std::uint32_t groupId)
{
    if (!reception || !reception->writer)
    {
        return false;
    }
    const auto bytes = command.GetParam(DataTransceiverChunks::kParamData);
    reception->entryBytes += bytes.Length();
    const auto entry = reception->group->Current();
    const std::uint64_t announced = entry ? entry->GetSize() : 0;
    if (reception->entryBytes > announced ||
        (m_maxFileSize != 0 && reception->entryBytes > m_maxFileSize))
    {
        LogReceivingError(
            L"DT: DataTransceiverInstanceKLStreams: entry of group %1% grows beyond its "
            L"announced size",
            groupId);
        reception->writer->AbortFile();
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        m_receptions.erase(groupId);
        return false;
    }
    return reception->writer->WriteData(bytes.Data(), static_cast<std::uint32_t>(bytes.Length()));
}

// The end of the current entry: written whole, or not accessible at the
// partner.
bool DataTransceiverInstanceKLStreams::FinishEntry(const klhelper::BCommand& command,
                                                   const std::shared_ptr<Reception>& reception,
                                                   std::uint32_t groupId)
{
    switch (command.GetParamUChar(DataTransceiverChunks::kParamFinRequest).second)
    {
        case DataTransceiverChunks::kFinFileOk:
        {
            if (!reception || !reception->writer)
            {
                LogReceivingError(
                    L"DT: DataTransceiverInstanceKLStreams: received "
                    L"KLCmdFileChunks_FinFile_Ok for invalid file, file has already be "
                    L"removed");
                return false;
            }
            std::optional<LegacyFileInfo> next;
            {
                std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
                reception->group->Next();
                next = reception->group->Current();
                reception->entryBytes = 0;
            }
            reception->writer->CloseFile();
            return BeginEntry(*reception->writer, next);
        }
        case DataTransceiverChunks::kFinFileAccess:
        {
            if (!reception)
            {
                LogReceivingError(
                    L"DT: DataTransceiverInstanceKLStreams: Transmission %1% not in map "
                    L"anymore.",
                    groupId);
                return false;
            }
            const auto entry = reception->group->Current();
            if (!entry || entry->IsDirectory() || !reception->writer)
            {
                LogReceivingError(kNotProcessed);
                return false;
            }
            return reception->writer->RemoveFile();
        }
        default:
            LogReceivingError(
                L"DT: DataTransceiverInstanceKLStreams: Received malformed FileStream_Fin "
                L"packet");
            return false;
    }
}

bool DataTransceiverInstanceKLStreams::IsFromStreamOwner(const klhelper::BCommand& command,
                                                         std::uint32_t streamId) const
{
    const auto connectParam = m_connectParam.lock();
    const auto participants = connectParam ? connectParam->GetParticipantManager() : nullptr;
    return participants &&
           participants->GetStreamSource(streamId) == command.GetParticipantIdentifier();
}

void DataTransceiverInstanceKLStreams::OnFileWriterEvent(
    const std::shared_ptr<DataTransceiverInstanceKLStreams>& self, const FileWriterEvent& event)
{
    if (self)
    {
        self->HandleFileWriterEvent(event);
    }
}

void DataTransceiverInstanceKLStreams::HandleFileWriterEvent(const FileWriterEvent& event)
{
    const std::uint32_t receptionId = event.id;
    switch (event.type)
    {
        case FileWriterEvent::BytesWritten:
        {
            LegacyFileEventObject progress(5);
            progress.SetParam1(event.bytes);
            progress.SetFileId(receptionId);
            Report(progress);
            [[fallthrough]];
        }
        case FileWriterEvent::ItemReady:
            BeginEntryAfterFolder(receptionId);
            return;
        case FileWriterEvent::Removed:
            ReportEntryRemoved(receptionId);
            return;
        case FileWriterEvent::Aborted:
            EndAbortedReception(receptionId);
            return;
        case FileWriterEvent::Finished:
            EndFinishedReception(receptionId, event.path);
            return;
        default:
            return;
    }
}

std::shared_ptr<DataTransceiverInstanceKLStreams::Reception>
DataTransceiverInstanceKLStreams::FindReceptionLocked(std::uint32_t receptionId,
                                                      const wchar_t* missingText) const
{
    const auto found = m_receptions.find(receptionId);
    if (found == m_receptions.end())
    {
        LogReceivingError(missingText, receptionId);
        return nullptr;
    }
    return found->second;
}

// A folder entry is made: the group goes on with its next entry.
void DataTransceiverInstanceKLStreams::BeginEntryAfterFolder(std::uint32_t receptionId)
{
    std::shared_ptr<CFileWriterMac> writer;
    std::optional<LegacyFileInfo> next;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto found = m_receptions.find(receptionId);
        if (found == m_receptions.end())
        {
            return;
        }
        const auto& reception = found->second;
        const auto current = reception->group->Current();
        if (!current || !current->IsDirectory())
        {
            return;
        }
        writer = reception->writer;
        reception->group->Next();
        next = reception->group->Current();
        reception->entryBytes = 0;
    }
    BeginEntry(*writer, next);
}

void DataTransceiverInstanceKLStreams::ReportEntryRemoved(std::uint32_t receptionId)
{
    std::uint32_t entryId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto reception = FindReceptionLocked(
            receptionId,
            L"DT: DataTransceiverInstanceKLStreams: ReceptionID %1% not found in Receptionmap");
        if (!reception)
        {
            return;
        }
        const auto current = reception->group->Current();
        entryId = current ? current->GetId() : 0;
    }
    LegacyFileEventObject failed(10);
    failed.SetParam2(entryId);
    failed.SetFileId(receptionId);
    Report(failed);
}

void DataTransceiverInstanceKLStreams::EndAbortedReception(std::uint32_t receptionId)
{
    SendSubscribe(receptionId, false);
    std::uint32_t firstId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto reception = FindReceptionLocked(
            receptionId,
            L"DT: DataTransceiverInstanceKLStreams: ReceptionID %1% not found in Receptionmap");
        if (reception)
        {
            firstId = reception->group->GetFirstId();
            m_receptions.erase(receptionId);
        }
    }
    LegacyFileEventObject aborted(11);
    aborted.SetParam2(firstId);
    aborted.SetFileId(receptionId);
    Report(aborted);
}

void DataTransceiverInstanceKLStreams::EndFinishedReception(std::uint32_t receptionId,
                                                            const std::wstring& path)
{
    SendSubscribe(receptionId, false);
    std::uint32_t firstId = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_receptionsMutex);
        const auto reception = FindReceptionLocked(
            receptionId,
            L"DT: DataTransceiverInstanceKLStreams: ReceptionID %1% not found in Reception map");
        if (!reception)
        {
            return;
        }
        firstId = reception->group->GetFirstId();
        if (firstId == 0)
        {
            LogReceivingError(L"DT: DataTransceiverInstanceKLStreams: FileID %1% is not a valid ID",
                              0);
            return;
        }
        m_receptions.erase(receptionId);
    }
    LegacyFileEventObject complete(9);
    complete.SetParam2(firstId);
    complete.SetFileId(receptionId);
    complete.SetPath(path);
    Report(complete);
}

}  // namespace kldatatransceiver
