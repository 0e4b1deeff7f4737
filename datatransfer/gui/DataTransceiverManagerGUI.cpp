#include "datatransfer/gui/DataTransceiverManagerGUI.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/features/FileSharingControllers.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/FileTransferServerLog.h"
#include "session/connect/CConnectParam.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{
const wchar_t* const kDumpClipboardFormatsKey = L"DumpClipboardFormats";
// The feature kind that IsTransferRunning asks for besides the classic file
// transfer; no manager reports it.
constexpr std::uint32_t kOtherTransferKind = 3;
// The connection modes whose sessions share files.
constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
}  // namespace

std::shared_ptr<DataTransceiverManagerGUI> DataTransceiverManagerGUI::Create(std::uint32_t role)
{
    switch (role)
    {
        case kRoleClient:
            return std::make_shared<DataTransceiverManagerGUI_Client>();
        case kRoleServer:
            return std::make_shared<DataTransceiverManagerGUI_Server>();
        default:
            return nullptr;
    }
}

void DataTransceiverManagerGUI::InitializeSession(
    std::uint32_t role, const std::shared_ptr<klshared::CParticipantManager>& participantManager,
    klhelper::ISettings* settings, const std::weak_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<klshared::CPseudoSocket>& socket)
{
    if (!participantManager || !settings || connectParam.expired())
    {
        return;
    }
    // The server threads of an earlier set-up go with their instance; a
    // question of theirs must not hold that up.
    if (const auto earlier = GetTransferLog())
    {
        earlier->RefuseQuestions(true);
    }
    CreateInstances(std::make_shared<LogDrivers>(), kSessionFeatureBits);
    const bool dump = settings->IsPropertyRegistered(kDumpClipboardFormatsKey) &&
                      settings->GetBool(kDumpClipboardFormatsKey);
    SetSessionOptions(role, socket, connectParam, dump);
    if (const auto transfer = GetClassicalFileTransfer())
    {
        const auto log = std::make_shared<FileTransferServerLog>();
        {
            std::lock_guard<std::mutex> lock(m_transferLogMutex);
            m_TransferLog = log;
        }
        transfer->SetServerLog(log);
    }
}

std::shared_ptr<FileTransferServerLog> DataTransceiverManagerGUI::GetTransferLog() const
{
    std::lock_guard<std::mutex> lock(m_transferLogMutex);
    return m_TransferLog;
}

void DataTransceiverManagerGUI::SetupFileSharing(
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<CServerClientBaseGUI>& endpoint)
{
    if (!connectParam || !socket || !endpoint ||
        (connectParam->GetConnectionMode() != kRemoteControlMode &&
         connectParam->GetConnectionMode() != kMeetingMode))
    {
        return;
    }
    klhelper::Log(
        L"DataTransceiverManagerGUI::SetupFileSharing: file sharing is not available "
        L"in this build",
        klhelper::LogLevelWarning);
}

void DataTransceiverManagerGUI::ProcessCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    DataTransceiverManager::ProcessCommand(command);
}

void DataTransceiverManagerGUI::ForwardLegacyFileTransferCommand(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t side)
{
    DataTransceiverManager::ForwardLegacyFileTransferCommand(command, side);
}

bool DataTransceiverManagerGUI::ProcessCloudStorageCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    const auto controller = GetCloudStorageFileController().lock();
    if (!controller || !command)
    {
        return false;
    }
    controller->HandleCommand(command);
    return true;
}

bool DataTransceiverManagerGUI_Server::IsFeatureRunning(
    std::uint32_t kind, const klhelper::ParticipantIdentifier&) const
{
    if (kind != kFeatureClassicalFileTransfer)
    {
        return false;
    }
    const auto transfer = GetClassicalFileTransfer();
    return transfer && transfer->IsServerRunning();
}

bool DataTransceiverManagerGUI_Server::IsTransferRunning(
    const klhelper::ParticipantIdentifier& participant) const
{
    return IsFeatureRunning(kFeatureClassicalFileTransfer, participant) ||
           IsFeatureRunning(kOtherTransferKind, participant);
}

void DataTransceiverManagerGUI_Server::StopTransfers()
{
    const auto transfer = GetClassicalFileTransfer();
    if (!transfer)
    {
        return;
    }
    // The stop joins the server threads, often from the main thread, which
    // their questions need: they are denied until the threads have gone.
    const auto log = GetTransferLog();
    if (log)
    {
        log->RefuseQuestions(true);
    }
    transfer->StopServers();
    if (log)
    {
        log->RefuseQuestions(false);
    }
}

DataTransceiverManagerGUI::~DataTransceiverManagerGUI()
{
    // The features (and with them the server threads) go after this.
    if (const auto log = GetTransferLog())
    {
        log->RefuseQuestions(true);
    }
}

}  // namespace klgui
