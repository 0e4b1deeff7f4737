#include "datatransfer/gui/DataTransceiverManagerGUI.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/filesharing/DTFileController.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filesharing/IDataTransceiverInstanceFileBox.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/cloudstorage/CloudStorageFileDownloadImpl.h"
#include "datatransfer/gui/transferlog/FileTransferServerLog.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace kdt = kldatatransceiver;
namespace
{
const wchar_t* const kDumpClipboardFormatsKey = L"DumpClipboardFormats";
// The partner's clipboard version in its connection information.
constexpr std::uint8_t kParamClipboardVersion = 71;
// The feature kind that IsTransferRunning asks for besides the classic file
// transfer; no manager reports it.
constexpr std::uint32_t kOtherTransferKind = 3;
// The feature code of the clipboard's synchronisation.
constexpr std::uint32_t kClipboardFeature = 4;
// The connection modes whose sessions share files.
constexpr std::uint32_t kRemoteControlMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
constexpr std::uint8_t kCloudFileListCommand =
    kdt::CloudStorage::CloudStorageFileInfoTransceiver::kListCommand;

// A maker installed by the application, read by any session's thread.
template <typename Function>
class InstalledFunction
{
public:
    void Set(const Function& function)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_function = function;
    }
    Function Get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_function;
    }

private:
    mutable std::mutex m_mutex;
    Function m_function;
};

InstalledFunction<DataTransceiverManagerGUI::FileShareObserverProvider>& ObserverProvider()
{
    static InstalledFunction<DataTransceiverManagerGUI::FileShareObserverProvider> provider;
    return provider;
}

InstalledFunction<DataTransceiverManagerGUI::CloudStorageAccessManagerMaker>& AccessManagerMaker()
{
    static InstalledFunction<DataTransceiverManagerGUI::CloudStorageAccessManagerMaker> maker;
    return maker;
}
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
    const auto fileBox = GetFileBox();
    if (!fileBox)
    {
        return;
    }
    if (!fileBox->GetInstance(kdt::DataTransceiverFileBox::kInstanceKind))
    {
        fileBox->CreateInstance(kdt::DataTransceiverFileBox::kInstanceKind, socket, connectParam,
                                kdt::DataTransceiverFileBox::kMaxFileSize, {});
    }
    const auto instance = fileBox->GetInstance(kdt::DataTransceiverFileBox::kInstanceKind);
    const auto mainThread = GetMainThreadCall();
    if (!instance || instance->GetDataTransceiverId() == 0 || !mainThread)
    {
        return;
    }
    const auto controller = GetFileShareController().lock();
    const auto cloud = GetCloudStorageFileController().lock();
    if (cloud)
    {
        // Cloud files are fetched over HTTP through the working proxy.
        cloud->SetCloudStorageFileDownloadFactory(
            std::make_shared<CloudStorage::CloudStorageFileDownloadFactoryImpl>());
        // One access manager per session keeps the picker's authentications.
        const CloudStorageAccessManagerMaker maker = AccessManagerMaker().Get();
        if (const auto manager = maker ? maker() : nullptr)
        {
            mainThread->Post(
                [cloud, manager]
                {
                    manager->Init();
                    cloud->SetCloudStorageAccessManager(manager);
                });
        }
    }
    ConnectFileSharingToWidgets(endpoint);
    if (controller)
    {
        mainThread->Post([controller] { controller->InitDataTransceiver(); });
    }
}

void DataTransceiverManagerGUI::ConnectFileSharingToWidgets(
    const std::shared_ptr<CServerClientBaseGUI>& endpoint)
{
    const auto connectParam = endpoint ? endpoint->GetConnectParam() : nullptr;
    if (!connectParam || (connectParam->GetConnectionMode() != kRemoteControlMode &&
                          connectParam->GetConnectionMode() != kMeetingMode))
    {
        return;
    }
    const auto observer = FileShareObserver(endpoint);
    if (!observer)
    {
        return;
    }
    if (const auto controller = GetFileShareController().lock())
    {
        controller->AddObserver(observer);
    }
    if (const auto cloud = GetCloudStorageFileController().lock())
    {
        cloud->AddObserver(observer);
    }
}

void DataTransceiverManagerGUI::SetFileShareObserverProvider(
    const FileShareObserverProvider& provider)
{
    ObserverProvider().Set(provider);
}

void DataTransceiverManagerGUI::SetCloudStorageAccessManagerMaker(
    const CloudStorageAccessManagerMaker& maker)
{
    AccessManagerMaker().Set(maker);
}

std::shared_ptr<kdt::FileSharing::IFileInfoUpdateObserver>
DataTransceiverManagerGUI::FileShareObserver(const std::shared_ptr<CServerClientBaseGUI>& endpoint)
{
    const FileShareObserverProvider provider = ObserverProvider().Get();
    return provider ? provider(endpoint) : nullptr;
}

void DataTransceiverManagerGUI::ReceivedPartnerInformation(
    const klhelper::BCommand& command, const klclientbase::RCAccessControl& access)
{
    const klhelper::ParticipantIdentifier partner = command.GetParticipantIdentifier();
    // A partner that announces no clipboard version takes part in none of
    // the participant features here.
    if (partner == klhelper::ParticipantIdentifier() || !command.HasParam(kParamClipboardVersion))
    {
        return;
    }
    ReceivedConnectionInfo(command);
    UpdateParticipantAccess(partner, access);
    // Until the participant manager is synchronised its list is still being
    // filled, and the clipboard form chosen from it would stay for the
    // session; the synchronisation and every change of the list announce
    // the participant then (SynchronizeParticipants).
    if (AreParticipantsSynchronised())
    {
        EnableParticipantFeatures(partner, access);
    }
}

void DataTransceiverManagerGUI::SynchronizeParticipants(
    const std::vector<klhelper::ParticipantIdentifier>& participants,
    const klclientbase::RCAccessControl& access)
{
    DataTransceiverManager::SynchronizeParticipants(participants, access);
}

bool DataTransceiverManagerGUI::AreParticipantsSynchronised() const
{
    const auto options = GetSessionOptions();
    const auto connectParam = options ? options->GetConnectParam().lock() : nullptr;
    const auto participants = connectParam ? connectParam->GetParticipantManager() : nullptr;
    return !participants || participants->GetSynchronizationState() ==
                                klclientbase::CParticipantManagerBase::kSyncComplete;
}

void DataTransceiverManagerGUI::SetClipboardSyncEnabled(
    const klhelper::ParticipantIdentifier& participant, bool enabled,
    const klclientbase::RCAccessControl& access)
{
    SetFeatureEnabled(participant, kClipboardFeature, enabled, access);
}

void DataTransceiverManagerGUI::ApplyParticipantAccessControl(
    const klhelper::ParticipantIdentifier& participant, const klclientbase::RCAccessControl& access)
{
    UpdateParticipantAccess(participant, access);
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
    if (!controller || !command || command->GetCommandType() != kCloudFileListCommand)
    {
        return false;
    }
    controller->GetCloudStorageFileInfoTransceiver()->ProcessCommand(*command);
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

void DataTransceiverManagerGUI_Server::StopTransfers(bool sessionEnds)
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
    transfer->StopServers(sessionEnds);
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
