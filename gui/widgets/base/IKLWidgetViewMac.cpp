#include "gui/widgets/base/IKLWidgetViewMac.h"

#include <boost/format.hpp>
#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/control/CControlMac.h"

namespace klgui
{

IKLWidgetViewMac::IKLWidgetViewMac(std::weak_ptr<IControl> control, int resizeMode, bool collapsed)
    : IKLWidgetView(std::move(control), resizeMode, collapsed)
{
}

IKLWidgetViewMac::~IKLWidgetViewMac()
{
    std::shared_ptr<KLWidgetMediator> mediator;
    {
        std::lock_guard<std::mutex> lock(m_mediatorMutex);
        mediator.swap(m_mediator);
    }
    const std::shared_ptr<WidgetBaseViewController> controller =
        mediator ? mediator->GetController() : nullptr;
    if (controller && std::dynamic_pointer_cast<CControlMac>(GetControl()))
    {
        // The panel lets go of the box before the widget is gone.
        RunOnWidgetMainThread([&controller] { controller->RemoveFromPanel(); });
    }
    if (mediator)
    {
        const auto release = [mediator]() mutable
        {
            mediator->ResetMediator();
            mediator.reset();
        };
        if (IsWidgetMainThread())
        {
            auto local = release;
            local();
        }
        else
        {
            PostToWidgetMainThread(release);
        }
    }
    ReleaseFromControl();
}

bool IKLWidgetViewMac::HasViewController() const
{
    return GetViewController() != nullptr;
}

bool IKLWidgetViewMac::IsDocked() const
{
    const std::shared_ptr<WidgetBaseViewController> controller = GetViewController();
    if (!controller)
    {
        return false;
    }
    bool docked = false;
    RunOnWidgetMainThread([&] { docked = controller->IsDocked(); });
    return docked;
}

bool IKLWidgetViewMac::IsHidden() const
{
    const std::shared_ptr<WidgetBaseViewController> controller = GetViewController();
    if (!controller)
    {
        return false;
    }
    bool hidden = false;
    RunOnWidgetMainThread([&] { hidden = controller->IsHidden(); });
    return hidden;
}

void IKLWidgetViewMac::Hide(bool remember)
{
    const auto panel = std::dynamic_pointer_cast<CControlMac>(GetControl());
    const std::shared_ptr<IKLWidgetView> self = GetViewSelf().lock();
    if (!panel || !self)
    {
        return;
    }
    if (remember)
    {
        StoreHiddenBeforeHide(IsHidden());
    }
    panel->HideWidgetView(self);
}

void IKLWidgetViewMac::Unhide(bool onlyIfShownBefore)
{
    const auto panel = std::dynamic_pointer_cast<CControlMac>(GetControl());
    const std::shared_ptr<IKLWidgetView> self = GetViewSelf().lock();
    if (!panel || !self)
    {
        return;
    }
    if (!onlyIfShownBefore || !WasHiddenBeforeHide())
    {
        panel->UnhideWidgetView(self);
    }
}

void IKLWidgetViewMac::ToggleExpansion()
{
    if (const std::shared_ptr<WidgetBaseViewController> controller = GetViewController())
    {
        RunOnWidgetMainThread([&controller] { controller->ToggleWidgetState(); });
    }
}

void IKLWidgetViewMac::CreateView()
{
    RunOnWidgetMainThread([this] { CreateMediator(GetResizeMode() != 0, IsCollapsed()); });
    if (!IsCollapsed())
    {
        InitContent();
    }
}

void IKLWidgetViewMac::FlashTitle(int count)
{
    if (const std::shared_ptr<WidgetBaseViewController> controller = GetViewController())
    {
        RunOnWidgetMainThread([&controller, count] { controller->FlashTitle(count); });
    }
}

void IKLWidgetViewMac::OnExpansionStateChanged()
{
    const std::shared_ptr<WidgetBaseViewController> controller = GetViewController();
    bool expanded = false;
    if (controller)
    {
        RunOnWidgetMainThread([&] { expanded = controller->IsExpanded(); });
    }
    StoreCollapsed(!expanded);
    if (expanded && !IsContentInitialised())
    {
        InitContent();
    }
    if (const std::shared_ptr<KLWidgetMediator> mediator = GetMediator())
    {
        mediator->UpdateWidgetSize();
    }
}

void IKLWidgetViewMac::OnMenuWillShow()
{
    if (IsCollapsed() && !IsContentInitialised())
    {
        InitContent();
    }
}

std::wstring IKLWidgetViewMac::GetCloseItemTitle() const
{
    std::wstring title;
    if (const std::shared_ptr<KLWidgetMediator> mediator = GetMediator())
    {
        RunOnWidgetMainThread([&] { title = mediator->GetTitle(); });
    }
    return FormatCloseItemTitle(TranslateStringID(L"IDS_WIDGET_MENU_CLOSE"), title);
}

std::wstring IKLWidgetViewMac::FormatCloseItemTitle(const std::wstring& format,
                                                    const std::wstring& title)
{
    const std::wstring closeText = TranslateStringID(L"IDS_CLOSE");
    try
    {
        return (boost::wformat(format) % title).str();
    }
    catch (const std::exception& error)
    {
        klhelper::Log(
            L"IKLWidgetViewMac::GetCloseItemTitle " + klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return closeText;
    }
}

std::shared_ptr<KLWidgetMediator> IKLWidgetViewMac::GetMediator() const
{
    std::lock_guard<std::mutex> lock(m_mediatorMutex);
    return m_mediator;
}

std::shared_ptr<WidgetBaseViewController> IKLWidgetViewMac::GetViewController() const
{
    const std::shared_ptr<KLWidgetMediator> mediator = GetMediator();
    return mediator ? mediator->GetController() : nullptr;
}

void IKLWidgetViewMac::SetMediator(std::shared_ptr<KLWidgetMediator> mediator)
{
    std::lock_guard<std::mutex> lock(m_mediatorMutex);
    m_mediator = std::move(mediator);
}

}  // namespace klgui
