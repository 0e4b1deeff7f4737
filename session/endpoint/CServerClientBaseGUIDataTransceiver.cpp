// The session endpoint's data transceiver: made through the installed
// factory when the endpoint is attached, and the partner's data-transceiver,
// classic file-transfer and cloud-storage commands handed to it.
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/wire/BCommand.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

enum TransceiverCommandType : std::uint8_t
{
    TransceiverLegacyClipboard = 11,
    TransceiverInit = 61,
    TransceiverInfos = 62,
    TransceiverChunks = 63,
    TransceiverCloudStorageFile = 88,
    TransceiverFirstFileTransfer = 200,
};

// The endpoint side of the outgoing session controller.
constexpr int kTransceiverOutgoingSide = 2;
constexpr std::uint32_t kTransceiverPlaybackMode = 7;

}  // namespace

std::uint32_t CServerClientBaseGUI::GetDataTransceiverRole() const
{
    return GetEndpointSide() == kTransceiverOutgoingSide ? IDataTransceiverManagerGUI::kRoleClient
                                                         : IDataTransceiverManagerGUI::kRoleServer;
}

void CServerClientBaseGUI::AttachDataTransceiverManager()
{
    const std::uint32_t role = GetDataTransceiverRole();
    std::shared_ptr<IDataTransceiverManagerGUI> manager = GetDataTransceiverManagerPtr();
    if (!manager)
    {
        manager = IDataTransceiverManagerGUI::CreateInstalled(role);
        if (!manager)
        {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mediaMutex);
        if (m_dataTransceiver)
        {
            manager = m_dataTransceiver;
        }
        else
        {
            m_dataTransceiver = manager;
        }
    }
    const auto connectParam = GetConnectParam();
    if (!connectParam || connectParam->GetConnectionMode() == kTransceiverPlaybackMode)
    {
        return;
    }
    const std::shared_ptr<klshared::UserSettings> settings = klshared::GetUserSettings();
    manager->InitializeSession(role, GetParticipantManager(), settings.get(), connectParam,
                               GetPseudoSocket());
}

std::shared_ptr<IDataTransceiverManagerGUI> CServerClientBaseGUI::GetDataTransceiverManagerPtr()
    const
{
    std::lock_guard<std::mutex> lock(m_mediaMutex);
    return m_dataTransceiver;
}

void CServerClientBaseGUI::ConnectFileSharingToWidgets()
{
    const auto manager = GetDataTransceiverManagerPtr();
    const auto self = m_self.lock();
    if (manager && self)
    {
        manager->ConnectFileSharingToWidgets(self);
    }
}

void CServerClientBaseGUI::CompleteFileSharingSetup()
{
    const auto manager = GetDataTransceiverManagerPtr();
    const auto self = m_self.lock();
    if (manager && self)
    {
        manager->SetupFileSharing(GetConnectParam(), GetPseudoSocket(), self);
    }
}

void CServerClientBaseGUI::RefreshDataTransceiverParticipants()
{
    const auto participants = GetParticipantManager();
    const auto manager = GetDataTransceiverManagerPtr();
    if (!participants || !manager ||
        participants->GetSynchronizationState() !=
            klclientbase::CParticipantManagerBase::kSyncComplete)
    {
        return;
    }
    manager->SynchronizeParticipants(participants->GetParticipantIdentifiersSorted(),
                                     GetAccessControl());
}

void CServerClientBaseGUI::SetClipboardSyncEnabled(bool enabled)
{
    const auto participants = GetParticipantManager();
    const auto manager = GetDataTransceiverManagerPtr();
    if (!participants || !manager)
    {
        return;
    }
    const klclientbase::RCAccessControl access = GetAccessControl();
    for (const auto& participant : participants->GetParticipantIdentifiersSorted())
    {
        manager->SetClipboardSyncEnabled(participant, enabled, access);
    }
}

void CServerClientBaseGUI::SetClipboardSyncEnabledFor(const ParticipantIdentifier& participant,
                                                      bool enabled)
{
    if (const auto manager = GetDataTransceiverManagerPtr())
    {
        manager->SetClipboardSyncEnabled(participant, enabled, GetAccessControl());
    }
}

void CServerClientBaseGUI::ApplyParticipantAccessControl(
    const ParticipantIdentifier& participant, const klclientbase::RCAccessControl& access)
{
    if (const auto manager = GetDataTransceiverManagerPtr())
    {
        manager->ApplyParticipantAccessControl(participant, access);
    }
}

bool CServerClientBaseGUI::ForwardDataTransceiverCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const std::uint8_t type = command->GetCommandType();
    if (type != TransceiverLegacyClipboard && (type < TransceiverInit || type > TransceiverChunks))
    {
        return false;
    }
    const auto manager = GetDataTransceiverManagerPtr();
    if (!manager)
    {
        return false;
    }
    manager->ProcessCommand(command);
    return true;
}

bool CServerClientBaseGUI::ForwardClassicFileTransferCommand(
    const std::shared_ptr<BCommand>& command)
{
    if (!command || command->GetCommandType() < TransceiverFirstFileTransfer)
    {
        return false;
    }
    const auto manager = GetDataTransceiverManagerPtr();
    if (!manager)
    {
        return false;
    }
    manager->ForwardLegacyFileTransferCommand(command, GetDataTransceiverRole());
    return true;
}

bool CServerClientBaseGUI::PostCloudStorageFileNotice(const std::shared_ptr<BCommand>& command)
{
    const auto mainThread = GetMainThreadCall();
    const std::shared_ptr<CServerClientBaseGUI> self = m_self.lock();
    if (!mainThread || !self || command->GetCommandType() != TransceiverCloudStorageFile)
    {
        return false;
    }
    mainThread->Post(
        [self, command]
        {
            const auto manager = self->GetDataTransceiverManagerPtr();
            if (manager && manager->ProcessCloudStorageCommand(command))
            {
                self->HandleNewRemoteFileInFileShareWidget();
            }
        });
    return true;
}

}  // namespace klgui
