#include "datatransfer/gui/DataTransceiverManagerGUI.h"

#include "core/wire/BCommand.h"
#include "datatransfer/features/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/features/FileSharingControllers.h"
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
}  // namespace

void DataTransceiverManagerGUI::AttachSession(
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    const std::shared_ptr<klshared::CPseudoSocket>& socket, klhelper::ISettings* settings)
{
    if (!connectParam || connectParam->GetConnectionMode() == kSessionPlayerMode)
    {
        return;
    }
    InitializeSession(GetRole(), connectParam->GetParticipantManager(), settings, connectParam,
                      socket);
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
    CreateInstances(std::make_shared<LogDrivers>(), kSessionFeatureBits);
    const bool dump = settings->IsPropertyRegistered(kDumpClipboardFormatsKey) &&
                      settings->GetBool(kDumpClipboardFormatsKey);
    SetSessionOptions(role, socket, connectParam, dump);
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
    if (const auto transfer = GetClassicalFileTransfer())
    {
        transfer->StopServers();
    }
}

}  // namespace klgui
