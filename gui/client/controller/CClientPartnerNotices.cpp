// What the partner reports about its own situation: its secure desktop,
// session state, lock options, reconnection, and whether its program may be
// updated.
#include <boost/format.hpp>

#include "app/observers/CActivityObserver.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/VersionNumber.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientRemoteState.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "gui/client/manager/CRestoreSession.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/widgets/WidgetCommands.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/boxes/CIPCMessageBox.h"
#include "session/channel/CPseudoSocket.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace
{
namespace remoteaction = klshared::remoteaction;
constexpr std::int32_t kWindowsSystemsBelow = 4096;
// The notices of a remote screen's panel this file switches.
constexpr int kNoticeSecureDesktop = 0;
constexpr int kNoticeReconnecting = 2;
// The session value that tells the network side of the partner's secure
// desktop.
constexpr std::uint32_t kSessionValueSecureDesktop = 61;
const wchar_t* const kActivityReconnecting = L"Reconnecting";

// Editions whose program is not updated from a partner's session.
bool IsEditionWithoutUpdate(const std::wstring& version)
{
    return version.find(L"H") != std::wstring::npos || version.find(L"PH") != std::wstring::npos ||
           version.find(L"PM") != std::wstring::npos;
}

}  // namespace

void CClient::ReceivedPartnerSessionState(const klhelper::BCommand& command)
{
    ReceivedInfoCommand(command);
    const auto altDelete =
        command.GetParamUInt(remoteaction::sessionstate::kParamAltDeleteDisabled);
    if (altDelete.first != 0)
    {
        m_remoteState->remoteControlAltDeleteDisabled().Set(altDelete.second == 1);
    }
    const auto event = command.GetParamUInt(remoteaction::sessionstate::kParamEvent);
    if (event.first != 0 && event.second >= 5 && event.second <= 8)
    {
        RefreshViews();
    }
}

void CClient::ReceivedLockOptions(const klhelper::BCommand& command)
{
    const auto autoLock = command.GetParamBool(remoteaction::lockoptions::kParamAutoLock);
    if (autoLock.first == 0)
    {
        return;
    }
    m_remoteState->autoLockOnSessionEnd().Set(autoLock.second);
    const auto lock = command.GetParamBool(remoteaction::lockoptions::kParamLockSupported);
    if (lock.first != 0)
    {
        m_remoteState->lockWorkstationSupported().Set(lock.second);
    }
    RefreshViews();
}

void CClient::ForwardWhiteboardCommand(const klhelper::BCommand& command)
{
    const auto self = GetSelfReference().lock();
    if (!self || !GetConnectParam())
    {
        return;
    }
    // Another session's whiteboard never receives this partner's drawing.
    for (const auto& widget :
         CWidgetManager::GetInstance()->GetWidgetsOfSession(self, kWidgetTypeWhiteboard))
    {
        DeliverDrawCommand(*widget, command);
    }
}

void CClient::SetRestoreRequestSink(RestoreRequestSink sink)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_restoreSink = std::move(sink);
}

void CClient::ReceivedRestoreRequest(const klhelper::BCommand& command)
{
    const auto connectParam = GetConnectParam();
    if (!connectParam)
    {
        return;
    }
    RestoreRequest request;
    request.partnerID = connectParam->partnerID;
    const auto named = command.GetParamUInt(remoteaction::restorerequest::kParamPartner);
    if (named.first != 0 && named.second != connectParam->partnerID)
    {
        klhelper::Log(L"CClient::ReceivedRestoreRequest: ignored, it names " +
                          std::to_wstring(named.second) + L" instead of the partner " +
                          std::to_wstring(connectParam->partnerID),
                      klhelper::LogLevelWarning);
        return;
    }
    const auto value = command.GetParamUInt(remoteaction::restorerequest::kParamRestoreValue);
    if (value.first != 0)
    {
        request.restoreValue = value.second;
    }
    const auto flags = command.GetParamUInt(remoteaction::restorerequest::kParamFlags);
    if (flags.first != 0)
    {
        request.flags = flags.second;
    }
    request.supportSession = connectParam->supportSession;
    request.identifierFlags = connectParam->supportKind;
    RestoreRequestSink sink;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        sink = m_restoreSink;
    }
    if (sink)
    {
        sink(request);
        return;
    }
    CRestoreSession::GetInstance()->WaitForOnlineNotification(
        request.partnerID, request.restoreValue, request.flags, request.supportSession,
        static_cast<std::int32_t>(request.identifierFlags));
}

int CClient::ReceivedScreenCaptureNotice(const klhelper::BCommand& command)
{
    const auto code = command.GetParamUInt(remoteaction::capturenotice::kParamCode);
    if (code.first == 0)
    {
        return 1;
    }
    int kind = 0;
    bool on = false;
    switch (code.second)
    {
        case 3:
            kind = 1;
            break;
        case 4:
        case 128:
            kind = 1;
            on = true;
            break;
        case 256:
            kind = 1;
            break;
        case 512:
            kind = 3;
            on = true;
            break;
        case 1024:
            kind = 3;
            break;
        default:
            return 1;
    }
    for (const auto& each : GetClientTabs())
    {
        const auto tab = each.lock();
        if (!tab || tab->IsClosed())
        {
            continue;
        }
        const int mode = tab->GetContentMode();
        if (mode >= 1 && mode <= 3)
        {
            tab->SetPanelNotice(kind, on);
        }
    }
    return 1;
}

void CClient::UpdateRemoteUpdateAvailable()
{
    const auto settings = klshared::GetUserSettings();
    const klhelper::VersionNumber own(settings ? settings->GetString(L"Version") : std::wstring());
    const auto information = GetPartnerInformation();
    const std::wstring partnerText = information ? information->GetVersion() : std::wstring();
    bool available = false;
    if (information && !partnerText.empty() && !IsEditionWithoutUpdate(partnerText))
    {
        const klhelper::VersionNumber partner(partnerText);
        const std::wstring referenceText = information->GetUpdateVersion();
        bool hasReference = true;
        klhelper::VersionNumber reference(referenceText);
        if (referenceText.empty())
        {
            hasReference = information->GetOS() < kWindowsSystemsBelow;
            reference = own;
        }
        const bool older = hasReference && (partner.major < own.major ||
                                            (partner.major == own.major && partner < reference));
        available = older && information->GetLogonState() == 1 && information->GetLockState() != 1;
    }
    m_windowValues->remoteUpdateAvailable.Set(available);
}

void CClient::WatchPartnerInformationForUpdate()
{
    const auto information = GetPartnerInformation();
    if (!information)
    {
        return;
    }
    const std::weak_ptr<CClient> weak =
        std::static_pointer_cast<CClient>(GetSelfReference().lock());
    const auto number = [weak](std::int32_t, std::int32_t)
    {
        if (const auto self = weak.lock())
        {
            self->UpdateRemoteUpdateAvailable();
        }
    };
    const auto text = [weak](const std::wstring&, const std::wstring&)
    {
        if (const auto self = weak.lock())
        {
            self->UpdateRemoteUpdateAvailable();
        }
    };
    // Every value the offer depends on: the partner's system is stored
    // before its versions, so a version alone (information without session
    // states) is heard only through its own signal.
    information->ConnectOSChanged(number);
    information->ConnectVersionChanged(text);
    information->ConnectUpdateVersionChanged(text);
    information->ConnectLogonStateChanged(number);
    information->ConnectLockStateChanged(number);
}

void CClient::SetReconnecting(const klhelper::ParticipantIdentifier& participant)
{
    if (!m_reconnecting.exchange(true))
    {
        if (const auto observer = GetActivityObserver())
        {
            observer->StartActivity(kActivityReconnecting, L"IDS_ACTIVITY_RECONNECTING",
                                    boost::posix_time::microseconds(5000000));
        }
    }
    // Another participant of a meeting reconnecting leaves the partner's
    // screen as it is.
    if (participant == klhelper::InvalidParticipantIdentifier ||
        participant == GetParticipantIdentifier())
    {
        ShowFirstPanelNotice(kNoticeReconnecting, true);
    }
}

void CClient::SetReconnected()
{
    if (m_reconnecting.exchange(false))
    {
        if (const auto observer = GetActivityObserver())
        {
            observer->FinishActivity(kActivityReconnecting);
        }
    }
    for (const auto& remoteDesktop : GetRemoteDesktops())
    {
        if (const auto panel = remoteDesktop ? remoteDesktop->GetPanel() : nullptr)
        {
            panel->ShowNotice(kNoticeReconnecting, false);
        }
    }
}

void CClient::ShowFirstPanelNotice(int kind, bool on)
{
    const auto remoteDesktops = GetRemoteDesktops();
    if (remoteDesktops.empty() || !remoteDesktops.front())
    {
        return;
    }
    if (const auto panel = remoteDesktops.front()->GetPanel())
    {
        panel->ShowNotice(kind, on);
    }
}

int CClient::ReceivedSecureDesktop(const klhelper::BCommand& command)
{
    const bool started = command.GetParamBool(remoteaction::securedesktop::kParamStarted).second;
    if (!started)
    {
        ShowFirstPanelNotice(kNoticeSecureDesktop, false);
        klhelper::Log(L"remote: secure desktop finished", klhelper::LogLevelInfo);
        return 1;
    }
    const auto socket = GetPseudoSocket();
    if (socket)
    {
        socket->SetSessionValue(kSessionValueSecureDesktop, 1);
    }
    klhelper::Log(L"remote: secure desktop start", klhelper::LogLevelInfo);
    if (!GetRemoteDesktops().empty())
    {
        ShowFirstPanelNotice(kNoticeSecureDesktop, true);
        return 1;
    }
    // Nothing of the partner can be shown: the session ends with a box that
    // outlives it (the session's own boxes close with it).
    auto box = klshared::CIPCMessageBox::Create(
        L"IDS_CONNECT_CONNECTION_FAILED",
        L"IDS_CLIENT_CONNECTION_CLOSED_BECAUSE_PARTNERS_DESKTOP_NOT_AVAILABLE", 0, 0, 0, 0, 0,
        klshared::IMessageBox::kNoAnswer);
    box->SetButton1ID(L"IDS_OK", nullptr);
    box->Show();
    if (socket)
    {
        socket->Close(false);
    }
    return 1;
}

std::wstring CClient::getRemote_NameForMonitor(int index) const
{
    try
    {
        return (boost::wformat(TranslateStringID(L"IDS_SHOW_MONITOR_I")) % (index + 1)).str();
    }
    catch (const boost::io::format_error& error)
    {
        klhelper::Log(L"CClient::getRemote_NameForMonitor :Bad format in monitorFormat string " +
                          klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return std::wstring();
    }
}

}  // namespace klgui
