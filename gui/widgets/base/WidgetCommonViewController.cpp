#include "gui/widgets/base/WidgetCommonViewController.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetTypes.h"

namespace klgui
{

namespace common_view_controller
{

constexpr std::chrono::milliseconds kFlashTick{500};

WidgetHeaderMenuItem Separator()
{
    WidgetHeaderMenuItem item;
    item.kind = WidgetHeaderMenuItem::Kind::Separator;
    return item;
}

}  // namespace common_view_controller

WidgetCommonViewController::WidgetCommonViewController(WidgetBaseViewController& delegate,
                                                       bool expanded)
    : m_delegate(delegate),
      m_timers(GuiTimerSource::MainLoop()),
      m_expansionState(expanded ? kExpanded : kCollapsed)
{
}

WidgetCommonViewController::~WidgetCommonViewController() = default;

void WidgetCommonViewController::SetTimerSource(std::shared_ptr<GuiTimerSource> timers)
{
    m_timers = std::move(timers);
}

void WidgetCommonViewController::SetWidgetMediator(std::weak_ptr<KLWidgetMediator> mediator)
{
    m_mediator = std::move(mediator);
}

std::shared_ptr<KLWidgetMediator> WidgetCommonViewController::GetWidgetMediator() const
{
    return m_mediator.lock();
}

void WidgetCommonViewController::SetTitle(std::wstring title)
{
    m_title = std::move(title);
    m_delegate.RefreshBox();
}

void WidgetCommonViewController::SetWidgetExpansionState(int state)
{
    const int wanted = state == kExpanded ? kExpanded : kCollapsed;
    if (wanted == m_expansionState)
    {
        return;
    }
    m_expansionState = wanted;
    ExpansionChanged();
}

void WidgetCommonViewController::ToggleWidgetExpansionState()
{
    SetWidgetExpansionState(m_expansionState != kExpanded ? kExpanded : kCollapsed);
}

void WidgetCommonViewController::ExpansionChanged()
{
    // The box keeps its top edge and takes its new size.
    const CSize size = m_delegate.GetWidgetSize();
    klplatform::WindowFrame frame = m_delegate.GetWidgetFrame();
    frame.y = frame.y + frame.height - size.cy;
    frame.width = size.cx;
    frame.height = size.cy;
    m_delegate.SetWidgetFrame(frame);
    m_lastExpansionDate = m_expansionState == kExpanded
                              ? std::chrono::system_clock::now()
                              : std::chrono::system_clock::time_point::max();
    m_delegate.RefreshBox();
    m_delegate.PostWidgetNotification(WidgetBaseViewController::kSizeChangedNotification);
    m_delegate.WidgetExpansionStateChanged();
}

void WidgetCommonViewController::FlashTitle(int seconds)
{
    m_timerTurnsLeft = seconds / kFlashInterval;
    ArmFlashTimer();
    m_delegate.RefreshBox();
}

void WidgetCommonViewController::ArmFlashTimer()
{
    if (!m_timers)
    {
        return;
    }
    // Replacing the timer cancels the one before, so only one runs.
    m_flashTimer = m_timers->Start(common_view_controller::kFlashTick,
                                   [this]
                                   {
                                       // The tick may end the flash and with
                                       // it this function object.
                                       WidgetCommonViewController* const self = this;
                                       self->ToggleTitleColor();
                                       if (self->m_flashTimer)
                                       {
                                           self->ArmFlashTimer();
                                       }
                                   });
}

void WidgetCommonViewController::ToggleTitleColor()
{
    if (m_timerTurnsLeft <= 0)
    {
        StopFlashTitle();
        return;
    }
    m_headerColour =
        m_headerColour == kDefaultHeaderColour ? kFlashHeaderColour : kDefaultHeaderColour;
    m_timerTurnsLeft -= kFlashInterval;
}

void WidgetCommonViewController::StopFlashTitle()
{
    const bool wasFlashing = IsFlashing();
    m_flashTimer.reset();
    m_timerTurnsLeft = 0;
    m_headerColour = kDefaultHeaderColour;
    if (wasFlashing)
    {
        m_delegate.RefreshBox();
    }
}

void WidgetCommonViewController::CloseWidget()
{
    m_delegate.CloseWidget();
}

std::vector<WidgetHeaderMenuItem> WidgetCommonViewController::DefaultFunctionsMenu()
{
    WidgetHeaderMenuItem face;
    face.picture = kMenuPicture;
    return {face};
}

std::vector<WidgetHeaderMenuItem> WidgetCommonViewController::UpdateContextMenu()
{
    const std::shared_ptr<KLWidgetMediator> mediator = GetWidgetMediator();
    if (mediator)
    {
        mediator->WidgetPopupMenuWillShow();
    }
    std::vector<WidgetHeaderMenuItem> menu = DefaultFunctionsMenu();
    AddItems(mediator ? mediator->GetWidgetMenuItems() : std::vector<WidgetMenuEntry>(), menu);
    if (menu.size() > 1)
    {
        menu.push_back(common_view_controller::Separator());
    }
    WidgetHeaderMenuItem close;
    close.title = mediator ? mediator->GetCloseItemTitle() : std::wstring();
    const std::weak_ptr<WidgetBaseViewController> delegate = m_delegate.weak_from_this();
    close.action = [delegate]
    {
        if (const auto live = delegate.lock())
        {
            live->CloseWidget();
        }
    };
    menu.push_back(std::move(close));
    m_menu = menu;
    return menu;
}

void WidgetCommonViewController::AddItems(const std::vector<WidgetMenuEntry>& items,
                                          std::vector<WidgetHeaderMenuItem>& menu)
{
    const std::weak_ptr<WidgetBaseViewController> delegate = m_delegate.weak_from_this();
    // The menus that entries go into, innermost last.
    std::vector<std::vector<WidgetHeaderMenuItem>*> stack{&menu};
    for (const WidgetMenuEntry& entry : items)
    {
        std::vector<WidgetHeaderMenuItem>& top = *stack.back();
        switch (entry.identifier)
        {
            case kWidgetMenuSeparator:
                top.push_back(common_view_controller::Separator());
                break;
            case kWidgetMenuSubmenuStart:
            {
                WidgetHeaderMenuItem opener;
                opener.title = TranslateStringID(entry.titleId.c_str());
                opener.tag = kSubmenuTag;
                top.push_back(std::move(opener));
                stack.push_back(&top.back().submenu);
                break;
            }
            case kWidgetMenuSubmenuEnd:
                // The outermost menu stays: an unmatched close is ignored.
                if (stack.size() > 1)
                {
                    stack.pop_back();
                }
                break;
            default:
            {
                WidgetHeaderMenuItem item;
                item.title = TranslateStringID(entry.titleId.c_str());
                item.tag = entry.identifier;
                item.enabled = entry.enabled;
                item.disabledReason = entry.enabled ? std::string() : entry.disabledReason;
                item.selected = entry.selected;
                const std::uint32_t identifier = entry.identifier;
                item.action = [delegate, identifier]
                {
                    if (const auto live = delegate.lock())
                    {
                        live->GetCommonViewController().HandleMenuSelection(identifier);
                    }
                };
                top.push_back(std::move(item));
                break;
            }
        }
    }
}

void WidgetCommonViewController::HandleMenuSelection(std::int64_t tag)
{
    if (tag < 0)
    {
        return;
    }
    if (const std::shared_ptr<KLWidgetMediator> mediator = GetWidgetMediator())
    {
        mediator->WidgetMenuItemSelected(static_cast<std::uint32_t>(tag));
    }
}

}  // namespace klgui
