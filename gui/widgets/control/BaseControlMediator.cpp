#include "gui/widgets/control/BaseControlMediator.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/environment/ProductWebSite.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/control/BaseControlWindowController.h"
#include "gui/widgets/control/CControlMac.h"

namespace klgui
{

BaseControlMediator::BaseControlMediator(const std::shared_ptr<IControl>& control)
    : m_control(control)
{
}

std::shared_ptr<BaseControlMediator> BaseControlMediator::Create(
    const std::shared_ptr<IControl>& control, const std::string& title,
    std::shared_ptr<GuiTimerSource> timers)
{
    auto mediator = std::make_shared<BaseControlMediator>(control);
    mediator->StoreController(BaseControlWindowController::Create(
        std::weak_ptr<BaseControlMediating>(mediator), title, std::move(timers)));
    return mediator;
}

BaseControlMediator::~BaseControlMediator()
{
    std::shared_ptr<BaseControlWindowController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        controller = std::move(m_controller);
    }
    if (!controller)
    {
        return;
    }
    // Closed here (any thread): nothing of the window calls this mediator
    // from now on.
    controller->CloseControl();
    controller->ResetMediator();
    const auto mainThread = GetMainThreadCall();
    if (!mainThread || mainThread->IsMainThread())
    {
        return;
    }
    // The window controller is a main-thread object: its last reference
    // goes there, never on the thread that drops the panel.
    mainThread->PostAsync([held = std::move(controller)]() mutable { held.reset(); });
}

std::shared_ptr<IControl> BaseControlMediator::GetControl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.lock();
}

void BaseControlMediator::SetControl(const std::weak_ptr<IControl>& control)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control = control;
}

std::shared_ptr<BaseControlWindowController> BaseControlMediator::GetController() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_controller;
}

void BaseControlMediator::StoreController(std::shared_ptr<BaseControlWindowController> controller)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controller = std::move(controller);
}

void BaseControlMediator::FooterLinkClicked()
{
    if (!klhelper::OpenURL(std::string(kProductWebSiteAddress)))
    {
        klhelper::Log(L"BaseControlMediator: the product's web site could not be opened",
                      klhelper::LogLevelWarning);
    }
}

void BaseControlMediator::CloseAllConnections()
{
    if (const auto control = GetControl())
    {
        control->CloseAllConnections();
    }
}

void BaseControlMediator::WidgetDropped(const std::shared_ptr<KLWidgetMediator>& widgetMediator)
{
    if (!widgetMediator)
    {
        return;
    }
    if (const auto control = GetControl())
    {
        std::shared_ptr<IKLWidgetView> view = widgetMediator->GetWidgetView();
        control->WidgetDropped(view, 0);
    }
}

void BaseControlMediator::ControlMenuSelected(int identifier)
{
    if (const auto panel = std::dynamic_pointer_cast<CControlMac>(GetControl()))
    {
        panel->OnControlMenuSelected(identifier);
    }
}

void BaseControlMediator::ControlButtonSelected(int buttonType)
{
    if (const auto panel = std::dynamic_pointer_cast<CControlMac>(GetControl()))
    {
        panel->OnControlButtonSelected(buttonType);
    }
}

std::vector<ControlMenuItem> BaseControlMediator::ControlMenuItems()
{
    const auto panel = std::dynamic_pointer_cast<CControlMac>(GetControl());
    return panel ? panel->GetMenuItems() : std::vector<ControlMenuItem>();
}

}  // namespace klgui
