// The remote actions of the remote-control window and the partner's input
// permission.
#include <boost/algorithm/string/trim.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;

constexpr std::uint32_t kNoSessionValue = 0;
namespace remoteaction = klshared::remoteaction;
namespace askconfirmation = klhelper::askconfirmation;
// Leaving the single-window mode chooses a window at no point of the screen.
namespace remotepoint = klshared::remotescreen::point;
constexpr std::uint8_t kCtrlAltDeleteType = 16;
constexpr std::uint8_t kLockType = 57;
constexpr std::uint32_t kDisableInputSubject = 2;
constexpr std::uint32_t kLeaveSingleWindowValue = 0xFFFFFFFF;

std::uint32_t ActionCountDown()
{
    const auto settings = klshared::GetUserSettings();
    return settings ? settings->GetUInt(L"MsgBoxDefaultTimeout") : 0;
}

}  // namespace

bool CClient::SendAction(std::uint8_t type, std::uint32_t sessionValue)
{
    const auto socket = GetPseudoSocket();
    if (socket && sessionValue != kNoSessionValue)
    {
        socket->SetSessionValue(sessionValue, 1);
    }
    BCommand action(type, GetParticipantIdentifier());
    return SendCommand(action);
}

bool CClient::SendConfirmedAction(std::uint8_t type, std::uint32_t sessionValue,
                                  const std::wstring& captionId)
{
    if (!ConfirmMultiUserAction(captionId))
    {
        return false;
    }
    if (const auto socket = GetPseudoSocket())
    {
        socket->SetSessionValue(sessionValue, 1);
    }
    BCommand action(type, GetParticipantIdentifier());
    action.AddParamUInt(remoteaction::confirmed::kParamCountDown, ActionCountDown());
    return SendCommand(action);
}

bool CClient::SendLeaveSingleWindow()
{
    selectingSingleWindow().Set(false);
    BCommand leave(remotepoint::kWindowSelectionType, GetParticipantIdentifier());
    leave.AddParamUInt(remotepoint::kParamX, kLeaveSingleWindowValue);
    leave.AddParamUInt(remotepoint::kParamY, kLeaveSingleWindowValue);
    const bool sent = SendCommand(leave);
    RefreshViews();
    return sent;
}

bool CClient::SendCtrlAltDelete()
{
    return SendAction(kCtrlAltDeleteType, 42);
}

bool CClient::SendLockWorkstation()
{
    return SendAction(kLockType, 78);
}

bool CClient::SendAutoLockOnSessionEnd(bool lock)
{
    BCommand command(remoteaction::lockoptions::kType, GetParticipantIdentifier());
    const std::uint8_t byte = lock ? 1 : 0;
    command.AddParam(remoteaction::lockoptions::kParamAutoLock, &byte, 1);
    return SendCommand(command);
}

bool CClient::SendRemoteReboot()
{
    return SendConfirmedAction(remoteaction::confirmed::kRebootType, 45, L"IDS_REMOTE_REBOOT");
}

bool CClient::SendRemoteLogoff()
{
    return SendConfirmedAction(remoteaction::confirmed::kLogoffType, 46, L"IDS_REMOTE_LOGOFF");
}

bool CClient::SendRemoteSafeReboot()
{
    return SendConfirmedAction(remoteaction::confirmed::kSafeRebootType, 48, L"IDS_REMOTE_REBOOT");
}

bool CClient::SendRemoteUpdate(bool withVersion)
{
    if (const auto socket = GetPseudoSocket())
    {
        socket->SetSessionValue(47, 1);
    }
    BCommand update(remoteaction::update::kType, GetParticipantIdentifier());
    if (withVersion)
    {
        const auto settings = klshared::GetUserSettings();
        update.AddParam(remoteaction::update::kParamVersion,
                        boost::algorithm::trim_copy(settings ? settings->GetString(L"Version")
                                                             : std::wstring()));
    }
    return SendCommand(update);
}

bool CClient::SendWindowsUIEvent(std::uint32_t event)
{
    if (!m_inputAllowed)
    {
        return false;
    }
    BCommand command(remoteaction::uievent::kType, GetParticipantIdentifier());
    command.AddParamUInt(remoteaction::uievent::kParamEvent, event);
    return SendCommand(command);
}

bool CClient::ConfirmMultiUserAction(const std::wstring& captionId)
{
    const auto connectParam = GetConnectParam();
    if (!connectParam || !connectParam->historyFlag ||
        connectParam->partnerID == connectParam->historyValue1)
    {
        return true;
    }
    auto box = klshared::CIPCMessageBox::Create(captionId, L"IDS_REMOTE_REBOOT_MULTIUSER_WARNING",
                                                0, 0, 0, 0, 0, 0);
    box->SetReplacements({std::to_wstring(connectParam->partnerID), GetPartnerName(0),
                          std::to_wstring(connectParam->historyValue1)});
    box->SetButton1ID(L"IDS_OK", nullptr);
    box->SetButton2ID(L"IDS_CANCEL", nullptr);
    return box->ShowModal() == 0;
}

bool CClient::DisableServerInput(std::uint32_t permission)
{
    const int allowed = GetAccessControl().GetAllowDisableRemoteInput();
    if (permission > 0 && allowed == klclientbase::AccessDenied)
    {
        SetAccessPending(kDisableInputSubject, true);
        BCommand refusal(askconfirmation::kType, 4, nullptr);
        refusal.AddParamUInt(askconfirmation::kParamSubject, kDisableInputSubject);
        const std::uint8_t no = 0;
        refusal.AddParam(askconfirmation::kParamGranted, &no, 1);
        ReceivedAskConfirmation(refusal);
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"DisableServerInput: NewPermission: %1%") % permission,
                  klhelper::LogLevelInfo);
    if (permission > 0 && allowed == klclientbase::AccessAfterConfirmation &&
        m_remoteState->remoteAccessControlSupported().Get() && !m_disableInputGranted &&
        m_remoteState->remotePartnerInputState().Get() == 0)
    {
        RequestAccess(kDisableInputSubject);
        SetAccessPending(kDisableInputSubject, true);
        return true;
    }
    m_disableInputGranted = false;
    m_permissionSent = true;
    BCommand command(remoteaction::inputpermission::kType, GetParticipantIdentifier());
    command.AddParamUInt(remoteaction::inputpermission::kParamState, permission);
    SendCommand(command);
    return true;
}

}  // namespace klgui
