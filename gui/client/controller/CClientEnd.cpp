// The client's end: its stop, its close and the wait for its thread, the
// end reported to the partner and the network side, and the close the user
// asks for.
#include "gui/client/controller/CClient.h"

#include "app/text/ClientBaseText.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

#include "core/wire/ipc/IpcLinkVocabulary.h"

#include "gui/client/controller/ClientSessionHistory.h"

#include "gui/client/panel/ClientControlOSX.h"

#include "gui/client/window/tabs/ClientTabBase.h"
#include "gui/mainwindow/ads/CAdHandler.h"

#include "session/channel/CPseudoSocket.h"

#include "session/participants/CParticipantManager.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/StatusMessages.h"

namespace klgui
{

namespace
{
using klhelper::BCommand;

constexpr std::uint32_t kAllProcessesMask = 4095;
constexpr std::uint8_t kNetworkClass = 2;
constexpr std::uint8_t kDirectionChangeType = 9;
constexpr std::uint8_t kSessionEndType = 4;
constexpr std::uint8_t kParamDirectionChangeState = 2;
constexpr std::uint8_t kParamEndReason = 6;
constexpr std::uint32_t kDirectionChangeStopped = 3;
}  // namespace

void CClient::Stop(bool forceEnd)
{
    if (forceEnd)
    {
        m_forceEnd = true;
    }
    if (m_endReason == kEndReasonIdleTimeout)
    {
        klhelper::Log(L"CClient::Stop: Inactive session has timed out", klhelper::LogLevelInfo);
        ShowSessionTimeoutNotice();
    }
    std::unique_lock<std::timed_mutex> stopping(m_stopMutex, std::try_to_lock);
    if (!stopping.owns_lock())
    {
        return;
    }
    std::shared_ptr<klhelper::CThread> thread;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        thread = m_thread;
        started = m_threadStarted;
    }
    if (thread)
    {
        m_clientEvent.Set(kStopRequested, true);
        if (!thread->IsOwnThread())
        {
            thread->Join();
            std::lock_guard<std::mutex> lock(m_stateMutex);
            if (m_thread == thread)
            {
                m_thread.reset();
            }
        }
        Close();
    }
    else if (!started)
    {
        Close();
    }
}

void CClient::Close()
{
    int open = 0;
    if (!m_closed.compare_exchange_strong(open, 1))
    {
        return;
    }
    // Keeps the controller alive while its owner forgets it.
    const auto self = std::static_pointer_cast<CClient>(GetSelfReference().lock());
    std::shared_ptr<CActivityObserver> observer;
    RemovedCallback removed;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        observer = std::move(m_activityObserver);
        removed = m_removed;
    }
    observer.reset();
    m_inputAllowed = false;

    if (!GetRemoteDesktops().empty())
    {
        // The last remote screen to go tells the partner.
        CloseRemoteDesktops();
    }
    else if (!m_leaveThread)
    {
        SendRemoveParticipant(m_forceEnd, klhelper::InvalidParticipantIdentifier);
    }
    for (const auto& weakTab : GetClientTabs())
    {
        if (const auto tab = weakTab.lock())
        {
            tab->Close(0);
        }
    }
    if (const auto control = GetControl())
    {
        // A close confirmation the panel still holds belongs to this session.
        control->DismissCloseConfirmation();
        if (const auto panel = std::dynamic_pointer_cast<ClientControlOSX>(control))
        {
            panel->Disable();
            // The panel kept itself alive for its session; it goes with it.
            panel->Shutdown();
        }
    }
    CloseAllMessageBoxes();
    CloseFileTransferWindow();
    // The session lists show one session less.
    RefreshSessionListWidget();
    if (!m_leaveThread && removed && self)
    {
        removed(self);
    }
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        thread = std::move(m_thread);
    }
}

void CClient::WaitForThreadEnd()
{
    if (GetSelfReference().expired())
    {
        return;
    }
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        started = m_threadStarted;
    }
    if (started)
    {
        m_threadEndedEvent.Wait();
    }
}

void CClient::ReportEnd()
{
    const auto connectParam = GetConnectParam();
    const auto endpoint = klshared::GetSettingsIpcEndpoint();
    if (!connectParam || !endpoint)
    {
        return;
    }
    if (const auto settings = klshared::GetUserSettings())
    {
        settings->SetProperty(klshared::UserSettingsKeys::Is_Not_First_Run_Without_Connection,
                              klhelper::PropertyValue(true), false, klhelper::ChangedByLogic);
    }
    if (connectParam->GetConnectionMode() == kPlaybackMode)
    {
        klshared::PostStatusInfo("IDS_SP_FINISHED", connectParam->partnerIDText, std::wstring());
        return;
    }
    if (m_leaveThread)
    {
        klhelper::Log(L"DC: Client stopped on direction change", klhelper::LogLevelInfo);
        BCommand stopped(kDirectionChangeType, kNetworkClass, nullptr);
        stopped.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSessionID());
        stopped.AddParamUInt(kParamDirectionChangeState, kDirectionChangeStopped);
        endpoint->SendCommand(stopped, kServiceMask);
        return;
    }
    ClientSessionHistory::RecordSessionEnd(connectParam->partnerID, connectParam);
    const auto socket = GetPseudoSocket();
    // Both ticks are kept in 32 bits, so the difference is taken there too.
    const std::uint32_t elapsed =
        socket ? static_cast<std::uint32_t>(klhelper::GetTickCount()) - socket->GetStartTime() : 0;
    CAdHandler::GetInstance()->SetConnectionTrigger(
        elapsed / 1000, connectParam->connectionStartType, connectParam->GetConnectionMode());
    if (socket && !socket->IsClosed())
    {
        socket->Close(false);
    }
    // A partner that rejected the authentication has had its say already.
    if (!connectParam->authenticationRejected)
    {
        const std::wstring name = GetPartnerName(0);
        if (IsReconnecting())
        {
            // The session ends because the lost connection was never
            // restored: said as such, not as an ordinary end.
            klshared::PostStatusInfo("IDS_STATUS_SESSION_PARTNER_LOST", name, std::wstring());
        }
        else if (socket && !klhelper::IsEditionPockethelp())
        {
            klshared::PostStatusInfo("IDS_STATUS_SESSIONCLOSED_EX", name,
                                     klclientbase::FormatDuration(socket->GetStartTime()));
        }
        else
        {
            klshared::PostStatusInfo("IDS_STATUS_SESSIONCLOSED", name, std::wstring());
        }
    }
    BCommand ended(kSessionEndType, kNetworkClass, nullptr);
    ended.AddParamUInt(klhelper::ipclink::ParamSessionId, GetSessionID());
    if (m_endReason != 0)
    {
        ended.AddParamUInt(kParamEndReason, static_cast<std::uint32_t>(m_endReason.load()));
    }
    endpoint->SendCommand(ended, kAllProcessesMask);
}

void CClient::SetCloseAfterPresenterChange(std::function<void(bool)> close)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_closeAfterPresenterChange = std::move(close);
}

void CClient::CloseByUser(bool force)
{
    StoreTabDisplayMode(1);
    if (m_leaveThread)
    {
        // The meeting goes on from the incoming side, which ends it.
        std::function<void(bool)> close;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            close = m_closeAfterPresenterChange;
        }
        if (close)
        {
            close(force);
            return;
        }
    }
    const auto socket = GetPseudoSocket();
    const auto connectParam = GetConnectParam();
    if (socket && !socket->IsClosed() && !m_leaveThread)
    {
        if (!connectParam || connectParam->GetConnectionMode() != kRemoteSupportMode)
        {
            SendRemoveParticipant(force, klhelper::InvalidParticipantIdentifier);
        }
        socket->Close(false);
        klhelper::Log(L"Connection closed by user", klhelper::LogLevelInfo);
    }
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        started = m_threadStarted;
    }
    if (!started)
    {
        Close();
    }
}

}  // namespace klgui
