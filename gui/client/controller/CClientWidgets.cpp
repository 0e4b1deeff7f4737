// The outgoing session's widgets, presentation state and the partner's
// sound, as a change of side hands them between the two sides.

#include "app/observers/CActivityObserver.h"
#include "core/logging/Logging.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/connect/CConnectParam.h"
#include "session/media/SessionMedia.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kRemoteAudioRemoteControlMode = 1;
constexpr std::uint32_t kRemoteAudioMeetingMode = 9;

}  // namespace

const wchar_t* const CClient::kActivityInitAudio = L"Initializing Audio";

std::shared_ptr<IControl> CClient::GetControl() const
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_control)
        {
            return m_control;
        }
    }
    // A panel the widget manager made and stored in the endpoint.
    return GetControlPanel();
}

void CClient::SetControl(std::shared_ptr<IControl> control)
{
    // The endpoint's own reference is the one the widget manager reads.
    SetControlPanel(control);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_control = std::move(control);
}

std::shared_ptr<IControl> CClient::GetOrCreateControl()
{
    if (auto control = GetControl())
    {
        return control;
    }
    // Made outside the lock: the panel makes its window.
    auto panel =
        ClientControlOSX::Create(std::static_pointer_cast<CClient>(GetSelfReference().lock()));
    std::shared_ptr<IControl> control;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_control)
        {
            m_control = std::move(panel);
        }
        control = m_control;
    }
    SetControlPanel(control);
    return control;
}

void CClient::RestoreServerWidgets(const std::vector<std::shared_ptr<IKLWidget>>& widgets)
{
    GetOrCreateControl();
    const auto manager = CWidgetManager::GetInstance();
    const std::weak_ptr<CServerClientBaseGUI> self = GetSelfReference();
    for (const auto& widget : widgets)
    {
        if (widget && widget->IsExcludedFromRestore())
        {
            continue;
        }
        if (const auto view = widget ? widget->GetView() : nullptr)
        {
            view->Unhide(true);
        }
        const auto previous = widget && widget->HasOneSession() ? widget->GetSession() : nullptr;
        if (!previous)
        {
            klhelper::Log(
                L"Widget has invalid SCB Pointers. Not all widgets could be restored in "
                L"RestoreServerWidgets().",
                klhelper::LogLevelError);
            return;
        }
        // The manager's move of a widget into an outgoing session's panel,
        // in place of the previous session.
        manager->RestoreClientWidget(widget, self, previous);
        manager->NotifySessionChanged(previous);
    }
}

void CClient::ReleaseWidgets()
{
    CWidgetManager::GetInstance()->RemoveSessionFromWidgets(kAllWidgetTypes, GetSelfReference());
}

void CClient::EnableRemoteAudio()
{
    m_windowValues->remoteAudioActive.Set(true);
    const auto receiver = GetRemoteAudioReceiver();
    if (!receiver)
    {
        klhelper::Log(
            L"CClient::EnableRemoteAudio: no player of the partner's sound, nothing "
            L"plays",
            klhelper::LogLevelWarning);
        return;
    }
    receiver->Enable();
}

void CClient::StartRemoteAudio()
{
    const auto param = GetConnectParam();
    const std::uint32_t mode = param ? param->GetConnectionMode() : 0;
    const auto settings = klshared::GetUserSettings();
    const bool wanted =
        mode == kRemoteAudioMeetingMode ||
        (mode == kRemoteAudioRemoteControlMode && settings &&
         settings->GetBool(klshared::UserSettingsKeys::MultiMedia_RemoteAudioReceiveEnabled));
    if (!wanted || !GetRemoteAudioReceiver())
    {
        return;
    }
    const auto observer = GetActivityObserver();
    if (observer)
    {
        observer->StartActivity(kActivityInitAudio, L"IDS_ACTIVITY_INITAUDIO",
                                boost::posix_time::microseconds(2000000));
    }
    EnableRemoteAudio();
    if (observer)
    {
        observer->FinishActivity(kActivityInitAudio);
    }
}

void CClient::DisableRemoteAudio()
{
    if (const auto receiver = GetRemoteAudioReceiver())
    {
        receiver->Disable();
    }
    m_windowValues->remoteAudioActive.Set(false);
}

void CClient::SetTabViewsVisible(bool visible)
{
    m_tabViewsVisible = visible;
    RefreshViews();
}

}  // namespace klgui
