#include "gui/server/remotesupport/sendfile/CSendFileModule_Server.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/features/DataTransceiverSendFile.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "gui/server/remotesupport/sendfile/RSFileIDList.h"
#include "session/participants/CParticipantManager.h"

namespace klremotesupport
{
namespace
{

using Receive = ISendFileModuleUIReceiver::ReceiveFilesChoice;
using Conflict = ISendFileModuleUIReceiver::ConflictResolutionChoice;

constexpr std::uint32_t kModeCheckOnly = 2;
constexpr std::uint32_t kModeDownload = 3;
constexpr std::uint32_t kServerPartnerNameOptions = 44;

// The user's Downloads folder, made when it does not exist yet; empty when
// there is none and none can be made.
std::wstring DownloadFolderOf(const RemoteSupportEnvironment& environment)
{
    const std::string folder = environment.downloadFolder();
    if (folder.empty())
    {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
    {
        return {};
    }
    return klhelper::Utf8ToWString(folder);
}

CSendFileModule_Server::IDs Intersection(const CSendFileModule_Server::IDs& a,
                                         const CSendFileModule_Server::IDs& b)
{
    CSendFileModule_Server::IDs result;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

CSendFileModule_Server::IDs Difference(const CSendFileModule_Server::IDs& a,
                                       const CSendFileModule_Server::IDs& b)
{
    CSendFileModule_Server::IDs result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(result));
    return result;
}

}  // namespace

CSendFileModule_Server::CSendFileModule_Server(std::uint32_t flagsLow, std::uint32_t flagsHigh,
                                               const std::weak_ptr<RSModuleManager_Base>& manager,
                                               RemoteSupportEnvironment environment)
    : CSendFileModule_Base(flagsLow, flagsHigh, manager, std::move(environment)),
      m_downloadFolder(DownloadFolderOf(m_environment))
{
}

std::shared_ptr<CSendFileModule_Server> CSendFileModule_Server::Self()
{
    return std::static_pointer_cast<CSendFileModule_Server>(shared_from_this());
}

bool CSendFileModule_Server::CreateDataTransceiver(
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    return CreateDataTransceiverLocal(session);
}

bool CSendFileModule_Server::InitPartnerName(const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto participants = session ? session->GetParticipantManager() : nullptr;
    std::wstring name = participants
                            ? participants->GetPartnerDisplayName(kServerPartnerNameOptions)
                            : std::wstring();
    if (name.empty())
    {
        name = m_environment.translate(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    }
    SetPartnerName(name);
    return true;
}

bool CSendFileModule_Server::Received_ProcessFileChunkCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto instance = GetInstance();
    if (!instance || !instance->IsInitialized())
    {
        klhelper::Log(
            L"CSendFileModule_Server::Received_ProcessFileChunkCommand: data transceiver "
            L"instance not properly initialized!",
            klhelper::LogLevelError);
        return false;
    }
    return instance->ProcessChunks(*command);
}

// --- Offers.

void CSendFileModule_Server::ProcessFileInfos()
{
    const auto instance = GetInstance();
    if (!instance)
    {
        klhelper::Log(
            L"CSendFileModule_Server::ProcessFileInfos: data transceiver instance not "
            L"properly initialized!",
            klhelper::LogLevelError);
        return;
    }
    auto offered = instance->GetRemoteFileInfos();
    if (offered.IsEmpty())
    {
        return;
    }
    IDs added = m_downloads.AddRemoteFiles(offered);
    if (added.empty())
    {
        return;
    }
    std::sort(added.begin(), added.end());
    if (m_offersHandled == 0)
    {
        HandleIncomingFiles(added, true);
        return;
    }
    switch (m_rememberedAnswer.load())
    {
        case ISendFileModuleUIReceiver::ReceiveAllow:
            HandleIncomingFiles(added, true);
            return;
        case ISendFileModuleUIReceiver::ReceiveDeny:
            HandleIncomingFiles(added, false);
            return;
        default:
            AskReceiveOfferedFilesQuestion(added);
            return;
    }
}

void CSendFileModule_Server::HandleIncomingFiles(const IDs& ids, bool accept)
{
    if (ids.empty())
    {
        klhelper::Log(L"CSendFileModule_Server::HandleIncomingFiles: empty file ID vector!",
                      klhelper::LogLevelWarning);
        return;
    }
    ++m_offersHandled;
    if (accept)
    {
        AcceptFiles(ids);
    }
    else
    {
        CompleteOfferDecision(ids, false);
    }
}

void CSendFileModule_Server::AskReceiveOfferedFilesQuestion(const IDs& ids)
{
    if (!m_environment.isMainThread())
    {
        const auto self = Self();
        m_environment.postToMain([self, ids] { self->AskReceiveOfferedFilesQuestion(ids); });
        return;
    }
    ReceiveAnswer answer{ISendFileModuleUIReceiver::ReceiveCancel, false};
    if (const auto receiver = GetReceiver())
    {
        answer =
            receiver->AskReceiveOfferedFiles(m_downloads.GetFileInfo(ids.front()).info.GetName(),
                                             static_cast<int>(ids.size()), GetPartnerName());
    }
    else
    {
        klhelper::Log(L"CSendFileModule_Server::AskReceiveOfferedFilesQuestion: pReceiver is NULL",
                      klhelper::LogLevelError);
    }
    const auto self = Self();
    m_environment.postToIO([self, ids, answer] { self->OnReceiveFilesAnswer(ids, answer); });
}

void CSendFileModule_Server::OnReceiveFilesAnswer(const IDs& ids, ReceiveAnswer answer)
{
    if (answer.first == ISendFileModuleUIReceiver::ReceiveCancel)
    {
        Abort();
        return;
    }
    if (answer.second)
    {
        m_rememberedAnswer = static_cast<std::uint32_t>(answer.first);
    }
    HandleIncomingFiles(ids, answer.first == ISendFileModuleUIReceiver::ReceiveAllow);
}

void CSendFileModule_Server::AcceptFiles(const IDs& ids)
{
    // The instance reports every existing target (event 12) before it
    // returns, which marks those entries conflicted.
    RequestAutoDownloadFiles(ids, true);
    if (m_pendingConflictResolutions++ == 0)
    {
        StopShutdownVerificationTimer();
    }
    const IDs conflicts = Intersection(m_downloads.GetIds(AutoDownloadState::Conflicted), ids);
    ResolveConflicts(Difference(ids, conflicts), conflicts,
                     {ISendFileModuleUIReceiver::ConflictUndecided, false});
}

void CSendFileModule_Server::ResolveConflicts(const IDs& rest, const IDs& conflicts,
                                              ConflictAnswer remembered)
{
    if (conflicts.empty())
    {
        if (--m_pendingConflictResolutions == 0)
        {
            StartShutdownVerificationTimer();
        }
        CompleteOfferDecision(rest, true);
        return;
    }
    const std::uint32_t first = conflicts.front();
    const IDs remaining(conflicts.begin() + 1, conflicts.end());
    if (remembered.first != ISendFileModuleUIReceiver::ConflictUndecided && remembered.second)
    {
        OnConflictAnswer(rest, remaining, first, remembered);
        return;
    }
    AskFileAlreadyExistsQuestion(rest, conflicts);
}

void CSendFileModule_Server::AskFileAlreadyExistsQuestion(const IDs& rest, const IDs& conflicts)
{
    if (!m_environment.isMainThread())
    {
        const auto self = Self();
        m_environment.postToMain([self, rest, conflicts]
                                 { self->AskFileAlreadyExistsQuestion(rest, conflicts); });
        return;
    }
    ConflictAnswer answer{ISendFileModuleUIReceiver::ConflictCancel, false};
    if (const auto receiver = GetReceiver())
    {
        answer = receiver->AskFileAlreadyExists(
            m_downloads.GetFileInfo(conflicts.front()).info.GetName(),
            static_cast<int>(conflicts.size()));
    }
    else
    {
        klhelper::Log(L"CSendFileModule_Server::AskFileAlreadyExistsQuestion: receiver is NULL",
                      klhelper::LogLevelError);
    }
    const auto self = Self();
    const std::uint32_t first = conflicts.front();
    const IDs remaining(conflicts.begin() + 1, conflicts.end());
    m_environment.postToIO([self, rest, remaining, first, answer]
                           { self->OnConflictAnswer(rest, remaining, first, answer); });
}

void CSendFileModule_Server::OnConflictAnswer(const IDs& rest, const IDs& remaining,
                                              std::uint32_t id, ConflictAnswer answer)
{
    switch (answer.first)
    {
        case ISendFileModuleUIReceiver::ConflictSkip:
            m_downloads.SkipTransfer(id);
            break;
        case ISendFileModuleUIReceiver::ConflictOverwrite:
            m_downloads.ResolveConflict(id);
            break;
        case ISendFileModuleUIReceiver::ConflictCancel:
            Abort();
            return;
        default:
            break;
    }
    // An overwritten file is downloaded with the others of its offer.
    IDs next = rest;
    if (answer.first == ISendFileModuleUIReceiver::ConflictOverwrite)
    {
        next.insert(std::upper_bound(next.begin(), next.end(), id), id);
    }
    ResolveConflicts(next, remaining, answer);
}

void CSendFileModule_Server::CompleteOfferDecision(const IDs& ids, bool accepted)
{
    if (!ids.empty())
    {
        if (accepted)
        {
            m_downloads.ScheduleFiles(ids);
        }
        else
        {
            m_downloads.SkipFiles(ids);
        }
    }
    SendStatistics();
    ContinueOrShutdown();
}

// --- Downloads.

bool CSendFileModule_Server::RequestAutoDownloadFiles(const IDs& ids, bool checkOnly)
{
    if (ids.empty())
    {
        klhelper::Log(
            L"CSendFileModule_Server::RequestAutoDownloadFiles: file ID request vector "
            L"is empty!",
            klhelper::LogLevelError);
        return false;
    }
    if (m_downloadFolder.empty())
    {
        klhelper::Log(
            L"CSendFileModule_Server::RequestAutoDownloadFiles: user download directory "
            L"could not be determined",
            klhelper::LogLevelError);
        if (!checkOnly)
        {
            // Nothing can be stored: the user hears why and the module ends.
            DisplayErrorFormatted(L"IDS_SENDFILE_WRITEFILE_ERROR",
                                  klhelper::Utf8ToWString(m_environment.downloadFolder()));
            ShutdownSession();
        }
        return false;
    }
    const auto instance = GetInstance();
    if (!instance)
    {
        klhelper::Log(
            L"CSendFileModule_Server::RequestAutoDownloadFiles: data transceiver not "
            L"available",
            klhelper::LogLevelError);
        return false;
    }
    if (!instance->RequestFiles(ids, m_downloadFolder, checkOnly ? kModeCheckOnly : kModeDownload))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CSendFileModule_Server::RequestAutoDownloadFiles: error "
                                L"requesting one or more of %1% file(s) for location "
                                L"%2%") %
                ids.size() % m_downloadFolder,
            klhelper::LogLevelError);
        NotifyReceiver(false);
        return false;
    }
    return true;
}

bool CSendFileModule_Server::StartNextDownload()
{
    if (!m_downloads.GetIds(AutoDownloadState::Running).empty())
    {
        return false;
    }
    const std::uint32_t requested = m_requestedDownload;
    if (requested != 0 && m_downloads.GetFileInfo(requested).Is(AutoDownloadState::Scheduled))
    {
        // Requested and not yet started: still the one download.
        return true;
    }
    const IDs next = m_downloads.GetIds(AutoDownloadState::Scheduled, 1);
    if (next.empty())
    {
        m_requestedDownload = 0;
        return false;
    }
    m_requestedDownload = next.front();
    if (!RequestAutoDownloadFiles(next, false))
    {
        m_requestedDownload = 0;
        return false;
    }
    return true;
}

bool CSendFileModule_Server::ContinueOrShutdown()
{
    if (m_operational.IsShutDown())
    {
        return false;
    }
    if (StartNextDownload())
    {
        return false;
    }
    if (!CanShutdown())
    {
        return false;
    }
    ShutdownSession();
    return true;
}

bool CSendFileModule_Server::IsFinished()
{
    return m_downloads.AreAllFinished() && !IsTransmitting();
}

// --- Reports.

bool CSendFileModule_Server::SendStatistics()
{
    SendFileStatistics statistics;
    statistics.succeeded = m_downloads.GetIds(AutoDownloadState::Success);
    statistics.skipped = m_downloads.GetIds(AutoDownloadState::Skipped);
    statistics.aborted = m_downloads.GetIds(AutoDownloadState::Aborted);
    klhelper::BCommand command = BuildSendFileStatisticsUpdate(statistics);
    return TrySendModuleCommand(command, kMiscStream) == SendOk;
}

bool CSendFileModule_Server::SendAllFilesReceived()
{
    klhelper::BCommand command = BuildSendFileAllFilesReceived();
    return TrySendModuleCommand(command, kMiscStream) == SendOk;
}

bool CSendFileModule_Server::SendFinishedNotification()
{
    // Both always go out, in this order.
    const bool statistics = SendStatistics();
    const bool received = SendAllFilesReceived();
    return statistics && received;
}

bool CSendFileModule_Server::GetStatusInfo(SendFileStatus& status, bool final)
{
    const CAutoDownloadAggregateInfo aggregate = m_downloads.GetAggregateInfo();
    status.successful = true;
    if (final)
    {
        if (aggregate.aborted != 0)
        {
            status.text = (klhelper::LogFormat(
                               m_environment.translate(L"IDS_SENDFILE_ABORT_TRANSFER_MESSAGE")) %
                           aggregate.aborted)
                              .Str();
            status.kind = 0;
        }
        else if (aggregate.succeeded == 0)
        {
            return false;
        }
        else
        {
            status.text = m_environment.translate(L"IDS_SENDFILE_RECV_OPERATION_SUCCESSFUL");
            status.kind = 1;
        }
    }
    else
    {
        const std::uint32_t percent = aggregate.GetPercent();
        if (percent == 0)
        {
            return false;
        }
        status.filePath = aggregate.currentName;
        status.percent = static_cast<int>(percent);
        status.kind = 2;
        status.text = (klhelper::LogFormat(
                           m_environment.translate(L"IDS_SENDFILE_RECV_OPERATION_IN_PROGRESS")) %
                       aggregate.FilesInTransfer() % percent)
                          .Str();
    }
    if (!status.text.empty())
    {
        status.targetDirectory = m_downloadFolder;
        status.filePath = aggregate.currentName;
    }
    return !status.text.empty();
}

unsigned CSendFileModule_Server::OnFilesRequested(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    m_downloads.MarkConflicted(event.GetParam2(), event.GetPath());
    return 0;
}

// --- Factory.

RSModuleServerFactory::RSModuleServerFactory(RemoteSupportEnvironment environment)
    : m_environment(std::move(environment))
{
}

std::shared_ptr<RSModule> RSModuleServerFactory::CreateModule(
    RSModuleType type, std::uint32_t flagsLow, std::uint32_t flagsHigh,
    const std::shared_ptr<RSModuleManager_Base>& manager)
{
    if (type == RSModuleType::SendFile)
    {
        return std::make_shared<CSendFileModule_Server>(flagsLow, flagsHigh, manager,
                                                        m_environment);
    }
    klhelper::Log(
        klhelper::LogFormat(L"RSModuleManager_Server::TryCreateModule: Unknown ModuleType "
                            L"%1%") %
            static_cast<std::uint32_t>(type),
        klhelper::LogLevelError);
    return nullptr;
}

}  // namespace klremotesupport
