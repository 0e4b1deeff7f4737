// The main window's connect actions: the checks before an outgoing
// connection, the question when the partner already has a session with this
// machine, and the hand-over to the outgoing session manager.
#include <algorithm>

#include "app/text/IDText.h"
#include "app/text/TranslateStringID.h"
#include "app/utilities/system/CGUIStateBeacon.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/login/ConnectErrors.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/SessionManagerServer.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/SessionHelpers.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

constexpr const wchar_t* kTitle = L"IDS_CONNECT_ERROR_CAPTION";
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kConnectButton = 21;
constexpr int kCautionIcon = 3;
// The main window's beacon state while it connects.
constexpr std::int32_t kConnectingState = 9;
// The information value that carries the preferred connection mode.
constexpr std::uint32_t kPreferredModeInfo = 96;

bool SettingIsTrue(const std::shared_ptr<klshared::UserSettings>& settings, const wchar_t* key,
                   bool fallback)
{
    return settings ? settings->GetBool(key) : fallback;
}

std::wstring OwnIDText(const std::shared_ptr<klshared::UserSettings>& settings)
{
    const std::int64_t id = settings ? settings->GetInt(L"ClientIdOfSession") : 0;
    return std::to_wstring(id);
}

// A modal box with the one OK button and the caution icon.
void ShowModalOkBox(const std::wstring& messageId, const std::wstring& titleId)
{
    const auto box = CMessageBoxImpl::FromIds(titleId, messageId, kOkButton, 0, 0, 0, 0, 0);
    box->SetIcon(kCautionIcon);
    box->ShowModal();
}

// What a connect ends with when this machine cannot reach the servers: the
// route request fails, and so does the connection to the router.
constexpr const wchar_t* kNotReadyResult = L"ConnectFailed";

// While the ID label shows nothing, the status reads "Not ready" and the
// machine is not logged in; the login of a partner ID of digits only then
// waits until it is (a LAN connection does not, and LAN-only has a label of
// its own).
bool WouldWaitForTheNetwork(const std::shared_ptr<klshared::UserSettings>& settings,
                            const std::wstring& partnerText, std::uint32_t mode, bool lanConnection)
{
    const std::wstring partner = klclientbase::NormalizeIDText(partnerText);
    return settings && mode != 0 && !lanConnection && !partner.empty() &&
           settings->GetInt(klshared::UserSettingsKeys::CGSIDLabelContent) == 0 &&
           !settings->GetBool(L"LanOnly") &&
           std::all_of(partner.begin(), partner.end(),
                       [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// Tells the user at once what a connect without a network ends with.
void RefuseWhileNotReady(const std::wstring& partner)
{
    klhelper::Log(L"CMainWindow: not ready, connect refused", klhelper::LogLevelWarning);
    connecterrors::DisplayConnectErrorMessage(kNotReadyResult, partner);
}

std::shared_ptr<klclientbase::CGUIStateBeacon> ConnectingBeacon(std::uint32_t mode)
{
    return std::make_shared<klshared::CGUIStateBeaconCommon>(
        kConnectingState,
        klclientbase::CGUIStateBeacon::GetSBPConnectingDetail(static_cast<std::int32_t>(mode)),
        true);
}

// The connection's mode as asked for; a mode of the ordinary kinds is
// remembered as the preferred one and told to the service.
void SetRequestedMode(klshared::CConnectParam& param, std::uint32_t connectionMode,
                      const std::shared_ptr<klshared::UserSettings>& settings)
{
    if (connectionMode == 8 || klhelper::IsEditionPocketmeet())
    {
        param.SetConnectionMode(8);
    }
    else if (connectionMode == 9)
    {
        param.SetConnectionMode(9);
    }
    else
    {
        param.SetConnectionMode(connectionMode);
        const std::uint32_t mode = param.GetConnectionMode();
        const int preferred = mode == 6 ? 4 : mode == 5 ? 3 : mode == 1 ? 1 : 0;
        if (settings && preferred != 0)
        {
            settings->SetProperty(L"PreferredMode", preferred, false, klhelper::ChangedByLogic);
        }
        if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
        {
            const std::int64_t current = settings ? settings->GetInt(L"PreferredMode") : 0;
            klshared::SendInfoValue(*endpoint, kPreferredModeInfo, current);
        }
    }
}
}  // namespace

void CMainWindow::ShowOkNotice(const std::wstring& messageId, const std::wstring& titleId)
{
    const auto box = CMessageBoxImpl::FromIds(titleId, messageId, kOkButton, 0, 0, 0, 0, 0);
    std::lock_guard<std::mutex> lock(m_controllerMutex);
    // A notice lives until it is answered; answered ones are let go here.
    m_notices.erase(std::remove_if(m_notices.begin(), m_notices.end(),
                                   [](const std::shared_ptr<klshared::IMessageBox>& notice)
                                   { return !notice->IsVisible(); }),
                    m_notices.end());
    m_notices.push_back(box);
    box->Show();
}

bool CMainWindow::Connect(const std::wstring& partnerId, const std::wstring& /*password*/,
                          std::uint32_t connectionMode)
{
    const auto settings = klshared::GetUserSettings();
    if (klclientbase::IsMeetingID(partnerId))
    {
        return true;
    }
    if (!SettingIsTrue(settings,
                       klshared::UserSettingsKeys::AccessControl_AC_AllowOutgoingConnections, true))
    {
        return true;
    }
    if (connectionMode == 9 && !klshared::IsOutgoingConnectionAllowed(9, settings.get()))
    {
        ShowOkNotice(L"IDS_PRESENTATIONS_DISABLED", kTitle);
        return false;
    }
    if (settings)
    {
        settings->SetProperty(L"Is_Not_Running_Test_Connection", partnerId != L"12345", false,
                              klhelper::ChangedByLogic);
    }
    const std::wstring partner = klclientbase::NormalizeIDText(partnerId);
    if (partner.empty())
    {
        ShowModalOkBox(L"IDS_ILLEGALID", kTitle);
        return true;
    }
    // An address of this machine is its own ID in the local network: a
    // session with oneself is refused alike.
    if (partner == OwnIDText(settings) || klhelper::IsOwnAddress(partner))
    {
        ShowOkNotice(L"IDS_ID_ERROR", kTitle);
        return true;
    }
    // The login would wait for this machine to come online without any time
    // limit.
    if (WouldWaitForTheNetwork(settings, partner, connectionMode, false))
    {
        RefuseWhileNotReady(partner);
        return true;
    }

    const auto param = klshared::CreateConnectParamForMode(partner, 0, nullptr);
    param->connectionStartType = 1;
    SetRequestedMode(*param, connectionMode, settings);
    if (!CheckMultipleConnections(*param))
    {
        return true;
    }
    if (SettingIsTrue(settings, L"CGSIsConnecting", false))
    {
        ShowModalOkBox(L"IDS_CONNECTION_REQUESTED_TEXT", L"IDS_CONNECTION_REQUESTED_CAPTION");
        return true;
    }
    const auto beacon = ConnectingBeacon(param->GetConnectionMode());
    if (param->GetConnectionMode() != 0)
    {
        SessionManagerClient::GetInstance()->Connect(param, beacon, nullptr);
    }
    return true;
}

void CMainWindow::ConnectWithParams(const std::shared_ptr<klshared::CConnectParam>& connectParam)
{
    if (!connectParam)
    {
        return;
    }
    const auto settings = klshared::GetUserSettings();
    // Before the beacon, which would show the connect as under way.
    if (WouldWaitForTheNetwork(settings, connectParam->partnerIDText,
                               connectParam->GetConnectionMode(), connectParam->lanConnection))
    {
        RefuseWhileNotReady(connectParam->partnerIDText);
        return;
    }
    // Before the beacon too: it would show "connecting" for as long as the
    // modal box waits for its answer.
    if (connectParam->partnerIDText.empty() || connectParam->partnerIDText == OwnIDText(settings) ||
        klhelper::IsOwnAddress(connectParam->partnerIDText))
    {
        ShowModalOkBox(L"IDS_ILLEGALID", kTitle);
        return;
    }
    const auto beacon = ConnectingBeacon(connectParam->GetConnectionMode());
    if (!klshared::IsOutgoingConnectionAllowed(connectParam->GetConnectionMode(), settings.get()))
    {
        klhelper::Log(L"The given command line option is not allowed on this Kolmarinth",
                      klhelper::LogLevelCritical);
        ShowOkNotice(L"IDS_COMMAND_LINE_NOT_VALID", kTitle);
        return;
    }
    if (!CheckMultipleConnections(*connectParam))
    {
        return;
    }
    if (const auto controller = GetWindowController())
    {
        controller->ShowWindow();
    }
    if (const auto outgoing = SessionManagerClient::Peek())
    {
        outgoing->Connect(connectParam, beacon, nullptr);
    }
}

std::optional<std::uint32_t> CMainWindow::FindOutgoingSessionMode(const std::wstring& partnerIDText)
{
    const auto sessions = ClientSessions::Peek();
    if (!sessions)
    {
        return std::nullopt;
    }
    for (const auto& session : sessions->GetSessions())
    {
        // A session that is closing has closed its window already: to the
        // user it is over.
        const auto param = session && !session->IsClosed() ? session->GetConnectParam() : nullptr;
        if (param && param->partnerIDText == partnerIDText)
        {
            return param->GetConnectionMode();
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> CMainWindow::FindIncomingSessionMode(const std::wstring& partnerIDText)
{
    const auto manager = SessionManagerServer::Peek();
    const auto session =
        manager ? manager->FindServerThreadInfoByPartnerId(partnerIDText) : nullptr;
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        return std::nullopt;
    }
    return param->GetConnectionMode();
}

bool CMainWindow::CheckMultipleConnections(const klshared::CConnectParam& param) const
{
    const std::optional<std::uint32_t> incoming =
        m_options.findIncomingSessionMode ? m_options.findIncomingSessionMode(param.partnerIDText)
                                          : FindIncomingSessionMode(param.partnerIDText);
    const std::optional<std::uint32_t> outgoing = FindOutgoingSessionMode(param.partnerIDText);
    if (!incoming && !outgoing)
    {
        return true;
    }
    const wchar_t* question = L"IDS_MULTIPLE_CONNECTION_STANDARD";
    switch (param.GetConnectionMode())
    {
        case 1:
            if (incoming == 9u)
            {
                return true;
            }
            break;
        case 5:
            if (outgoing == 1u)
            {
                question = L"IDS_MULTIPLE_CONNECTION_FILETRANSFER";
            }
            break;
        case 6:
            if (outgoing == 1u)
            {
                question = L"IDS_MULTIPLE_CONNECTION_VPN";
            }
            else if (outgoing == 6u)
            {
                CMessageBoxImpl::FromIds(L"IDS_MULTIPLE_CONNECTION_CAPTION",
                                         L"IDS_MULTIPLE_CONNECTION_VPN_VPN", kOkButton, 0, 0, 0, 0,
                                         0)
                    ->ShowModal();
                return false;
            }
            break;
        case 9:
            if (outgoing == 1u)
            {
                return true;
            }
            break;
        default:
            break;
    }
    const auto box = CMessageBoxImpl::FromIds(L"IDS_MULTIPLE_CONNECTION_CAPTION", question,
                                              kConnectButton, kCancelButton, 0, 0, 0, 0);
    // The second button refuses; the first connects. A box that got no
    // answer at all was closed by the program's end, which starts no
    // connection any more.
    const klshared::IMessageBox::MessageBoxButton answer = box->ShowModal();
    return answer != 1 && answer != klshared::IMessageBox::kNoAnswer;
}

}  // namespace klgui
