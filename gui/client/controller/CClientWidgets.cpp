// The outgoing session's widgets, presentation state and the partner's
// sound, as a change of side hands them between the two sides.

#include "core/logging/Logging.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientWindowValues.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/widgets/WidgetManagerStandIn.h"
#include "session/media/SessionMedia.h"

namespace klgui
{

std::shared_ptr<IControl> CClient::GetControl() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_control;
}

void CClient::SetControl(std::shared_ptr<IControl> control)
{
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
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_control)
    {
        m_control = std::move(panel);
    }
    return m_control;
}

void CClient::TakeOverWidgets(const std::vector<std::shared_ptr<IManagedWidget>>& widgets)
{
    const auto control = GetControl();
    const auto manager = CWidgetManagerStandIn::GetInstance();
    for (const auto& widget : widgets)
    {
        if (!widget)
        {
            continue;
        }
        const auto old = widget->GetSession();
        manager->AttachWidgetToControl(widget, control, false, GetSessionID(),
                                       old ? old->GetSessionID() : 0);
    }
}

void CClient::ReleaseWidgets()
{
    CWidgetManagerStandIn::GetInstance()->RemoveSessionFromWidgets(
        CWidgetManagerStandIn::kAllWidgets, GetSessionID());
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
