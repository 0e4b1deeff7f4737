#include "gui/widgets/base/KLWidgetMediator.h"

#include <mutex>
#include <utility>

#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetMainThread.h"

namespace klgui
{

namespace widget_mediator
{

std::mutex g_blacklistMutex;
std::shared_ptr<const WidgetWindowBlacklist> g_blacklist;

std::shared_ptr<const WidgetWindowBlacklist> CurrentBlacklist()
{
    std::lock_guard<std::mutex> lock(g_blacklistMutex);
    return g_blacklist;
}

}  // namespace widget_mediator

KLWidgetMediator::KLWidgetMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : m_widgetView(std::move(widgetView))
{
}

KLWidgetMediator::~KLWidgetMediator()
{
    std::shared_ptr<WidgetBaseViewController> controller = std::move(m_controller);
    if (!controller)
    {
        return;
    }
    // The view controller is a window's owner: it goes on the main thread.
    if (IsWidgetMainThread())
    {
        controller.reset();
        return;
    }
    PostToWidgetMainThread([controller]() mutable { controller.reset(); });
}

void KLWidgetMediator::CreateViewController(bool resizable, bool expanded)
{
    m_controller = MakeViewController(resizable, expanded);
}

std::shared_ptr<WidgetBaseViewController> KLWidgetMediator::MakeViewController(bool /*resizable*/,
                                                                               bool /*expanded*/)
{
    return nullptr;
}

std::shared_ptr<WidgetBaseViewController> KLWidgetMediator::GetController() const
{
    return m_controller;
}

std::shared_ptr<IKLWidgetViewMac> KLWidgetMediator::GetWidgetView() const
{
    return m_widgetView.lock();
}

void KLWidgetMediator::ResetMediator()
{
    if (m_controller)
    {
        m_controller->ResetWidgetMediator();
    }
}

void KLWidgetMediator::UpdateWidgetSize()
{
    const std::weak_ptr<WidgetBaseViewController> controller = m_controller;
    PostToWidgetMainThread(
        [controller]
        {
            if (const auto live = controller.lock())
            {
                live->UpdateWidgetSize();
            }
        });
}

void KLWidgetMediator::SetWindowBlacklist(std::shared_ptr<const WidgetWindowBlacklist> blacklist)
{
    std::lock_guard<std::mutex> lock(widget_mediator::g_blacklistMutex);
    widget_mediator::g_blacklist = std::move(blacklist);
}

void KLWidgetMediator::AddWindowNumberToBlackList(std::int64_t windowNumber)
{
    if (const auto blacklist = widget_mediator::CurrentBlacklist(); blacklist && blacklist->add)
    {
        blacklist->add(windowNumber);
    }
}

void KLWidgetMediator::RemoveWindowNumberFromBlackList(std::int64_t windowNumber)
{
    if (const auto blacklist = widget_mediator::CurrentBlacklist(); blacklist && blacklist->remove)
    {
        blacklist->remove(windowNumber);
    }
}

void KLWidgetMediator::AddWindowNumberToBlackListInMeeting(std::int64_t windowNumber)
{
    if (const auto blacklist = widget_mediator::CurrentBlacklist();
        blacklist && blacklist->isMeetingPanel && blacklist->isMeetingPanel())
    {
        AddWindowNumberToBlackList(windowNumber);
    }
}

void KLWidgetMediator::RemoveWindowNumberFromBlackListInMeeting(std::int64_t windowNumber)
{
    if (const auto blacklist = widget_mediator::CurrentBlacklist();
        blacklist && blacklist->isMeetingPanel && blacklist->isMeetingPanel())
    {
        RemoveWindowNumberFromBlackList(windowNumber);
    }
}

void KLWidgetMediator::WidgetExpansionStateChanged()
{
    if (const auto view = GetWidgetView())
    {
        view->OnExpansionStateChanged();
    }
}

void KLWidgetMediator::WidgetMenuItemSelected(std::uint32_t identifier)
{
    if (const auto view = GetWidgetView())
    {
        view->OnWidgetMenuItem(identifier);
    }
}

void KLWidgetMediator::WidgetPopupMenuWillShow()
{
    if (const auto view = GetWidgetView())
    {
        view->OnMenuWillShow();
    }
}

std::wstring KLWidgetMediator::GetCloseItemTitle() const
{
    const auto view = GetWidgetView();
    return view ? view->GetCloseItemTitle() : std::wstring();
}

std::vector<WidgetMenuEntry> KLWidgetMediator::GetWidgetMenuItems() const
{
    const auto view = GetWidgetView();
    return view ? view->GetMenuItems() : std::vector<WidgetMenuEntry>();
}

void KLWidgetMediator::ShowControl()
{
    if (const auto view = GetWidgetView())
    {
        view->ShowControl();
    }
}

}  // namespace klgui
