#include "gui/widgets/base/WidgetBaseViewController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetCommonViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/MenuButtonView.h"
#include "platform/application/windows/views/SectionHeaderView.h"

namespace klgui
{

namespace base_view_controller
{

std::mutex g_openerMutex;
WidgetBaseViewController::StandaloneWindowOpener g_standaloneOpener;

std::int32_t ToPoints(double value)
{
    return static_cast<std::int32_t>(std::lround(value));
}

// The header menu's items as the menu button shows them: the button's face
// is the button itself, an entry that opens a submenu carries it.
std::vector<klplatform::WindowMenuEntry> MenuEntries(const std::vector<WidgetHeaderMenuItem>& items)
{
    std::vector<klplatform::WindowMenuEntry> entries;
    for (const WidgetHeaderMenuItem& item : items)
    {
        if (item.kind == WidgetHeaderMenuItem::Kind::Separator)
        {
            entries.push_back(klplatform::WindowMenuEntry::Separator());
            continue;
        }
        if (!item.picture.empty())
        {
            continue;
        }
        klplatform::WindowMenuEntry entry;
        entry.title = klhelper::WStringToUtf8(item.title);
        entry.enabled = item.enabled;
        entry.disabledReason = item.disabledReason;
        entry.mark = item.selected ? klplatform::WindowMenuEntry::Mark::On
                                   : klplatform::WindowMenuEntry::Mark::Off;
        if (item.tag == WidgetCommonViewController::kSubmenuTag)
        {
            entry.hasSubmenu = true;
            entry.submenu = MenuEntries(item.submenu);
        }
        else
        {
            entry.action = item.action;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace base_view_controller

struct WidgetBaseViewController::State
{
    std::string viewName;
    std::weak_ptr<KLWidgetMediator> mediator;
    bool resizable = false;
    bool hidden = false;
    bool headerHidden = false;
    bool draggable = true;
    bool dockable = true;
    bool fullscreen = false;
    double contentWidth = 0;
    double contentHeight = 0;
    double standaloneWidth = 0;
    double standaloneHeight = 0;
    double draggingX = 0;
    double draggingY = 0;
    klplatform::WindowFrame frame;
    std::unique_ptr<WidgetCommonViewController> common;
    std::shared_ptr<klplatform::HeadlessWindow> window;
    // The box's header: the first view of its window.
    std::shared_ptr<klplatform::SectionHeaderView> header;
    // The window's title instead of the widget's; empty for none.
    std::string windowTitle;
};

void WidgetBaseViewController::SetStandaloneWindowOpener(StandaloneWindowOpener opener)
{
    std::lock_guard<std::mutex> lock(base_view_controller::g_openerMutex);
    base_view_controller::g_standaloneOpener = std::move(opener);
}

WidgetBaseViewController::WidgetBaseViewController(std::string viewName,
                                                   std::weak_ptr<KLWidgetMediator> mediator,
                                                   bool resizable, bool expanded, CSize contentSize)
    : m_state(std::make_unique<State>())
{
    m_state->viewName = std::move(viewName);
    m_state->mediator = mediator;
    m_state->resizable = resizable;
    m_state->contentWidth = contentSize.cx;
    m_state->contentHeight = contentSize.cy;
    m_state->common = std::make_unique<WidgetCommonViewController>(*this, expanded);
    m_state->common->SetWidgetMediator(mediator);
    if (const std::shared_ptr<KLWidgetMediator> live = mediator.lock())
    {
        m_state->common->SetTitle(live->GetTitle());
    }
    const CSize size = GetWidgetSize();
    m_state->frame = {0, 0, static_cast<double>(size.cx), static_cast<double>(size.cy)};
}

WidgetBaseViewController::~WidgetBaseViewController()
{
    m_state->common->StopFlashTitle();
    if (m_state->window)
    {
        m_state->window->SetClickHandler(nullptr);
        m_state->header->SetExpandHandler(nullptr);
        m_state->header->SetCloseHandler(nullptr);
        m_state->window->Hide();
        m_state->window->SetDockPanel(0);
    }
}

std::shared_ptr<klplatform::HeadlessWindow> WidgetBaseViewController::GetWidgetWindow()
{
    if (m_state->window)
    {
        return m_state->window;
    }
    const auto window =
        klplatform::HeadlessWindow::Create(klhelper::WStringToUtf8(m_state->common->GetTitle()));
    m_state->window = window;
    window->SetFrame(m_state->frame);
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    // A click into the box stops the header's flashing.
    window->SetClickHandler(
        [weakSelf](double, double)
        {
            if (const auto self = weakSelf.lock())
            {
                self->StopFlashTitle();
            }
        });
    const auto header = std::make_shared<klplatform::SectionHeaderView>();
    header->SetExpandHandler(
        [weakSelf](bool expanded)
        {
            if (const auto self = weakSelf.lock())
            {
                self->SetExpanded(expanded);
            }
        });
    header->SetCloseHandler(
        [weakSelf]
        {
            if (const auto self = weakSelf.lock())
            {
                self->CloseWidget();
            }
        });
    // The header's menu is built as it opens (the widget's entries as they
    // are then).
    const auto menuButton = std::make_shared<klplatform::MenuButtonView>(
        kMenuButton, WidgetCommonViewController::kMenuPicture,
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_WIDGET_MENU_TOOLTIP")));
    menuButton->SetOpener(
        [weakSelf]
        {
            const auto self = weakSelf.lock();
            return self ? base_view_controller::MenuEntries(
                              self->GetCommonViewController().UpdateContextMenu())
                        : std::vector<klplatform::WindowMenuEntry>();
        });
    header->AddSubview(menuButton);
    m_state->header = header;
    window->GetContentView()->AddSubview(header);
    BuildContent(*window);
    RefreshBox();
    return window;
}

std::shared_ptr<KLWidgetMediator> WidgetBaseViewController::GetWidgetMediator() const
{
    return m_state->mediator.lock();
}

void WidgetBaseViewController::ResetWidgetMediator()
{
    m_state->common->SetWidgetMediator({});
    m_state->mediator.reset();
}

const std::string& WidgetBaseViewController::GetViewName() const
{
    return m_state->viewName;
}

void WidgetBaseViewController::DockInPanel(std::int64_t panelWindowNumber)
{
    const bool wasDocked = IsDocked();
    GetWidgetWindow()->SetDockPanel(panelWindowNumber);
    if (!wasDocked && panelWindowNumber != 0)
    {
        m_state->draggable = true;
        SetHeaderHidden(false);
    }
}

void WidgetBaseViewController::RemoveFromPanel()
{
    if (m_state->window)
    {
        // Hidden first: undocked while shown, the box would show as a window
        // of its own for a moment.
        m_state->window->Hide();
        m_state->window->SetDockPanel(0);
    }
}

bool WidgetBaseViewController::IsHidden() const
{
    return m_state->hidden;
}

void WidgetBaseViewController::SetHidden(bool hidden)
{
    m_state->hidden = hidden;
    RefreshBox();
}

bool WidgetBaseViewController::IsExpanded() const
{
    return m_state->common->GetWidgetExpansionState() == WidgetCommonViewController::kExpanded;
}

void WidgetBaseViewController::SetExpanded(bool expanded)
{
    m_state->common->SetWidgetExpansionState(expanded ? WidgetCommonViewController::kExpanded
                                                      : WidgetCommonViewController::kCollapsed);
}

bool WidgetBaseViewController::IsDocked() const
{
    return m_state->window && m_state->window->GetDockPanel() != 0;
}

bool WidgetBaseViewController::IsResizable() const
{
    return m_state->resizable;
}

bool WidgetBaseViewController::IsDraggable() const
{
    return m_state->draggable;
}

void WidgetBaseViewController::SetDraggable(bool draggable)
{
    m_state->draggable = draggable;
}

bool WidgetBaseViewController::IsDockable() const
{
    return m_state->dockable;
}

void WidgetBaseViewController::SetDockable(bool dockable)
{
    m_state->dockable = dockable;
}

bool WidgetBaseViewController::IsFullscreen() const
{
    return m_state->fullscreen;
}

void WidgetBaseViewController::SetFullscreen(bool fullscreen)
{
    m_state->fullscreen = fullscreen;
}

void WidgetBaseViewController::SetWindowTitle(const std::string& title)
{
    m_state->windowTitle = title;
    RefreshBox();
}

bool WidgetBaseViewController::IsHeaderHidden() const
{
    return m_state->headerHidden;
}

void WidgetBaseViewController::SetHeaderHidden(bool hidden)
{
    const bool changed = hidden != m_state->headerHidden;
    m_state->headerHidden = hidden;
    if (changed)
    {
        RefreshBox();
        PostWidgetNotification(kSizeChangedNotification);
    }
}

std::chrono::system_clock::time_point WidgetBaseViewController::GetLastExpansionDate() const
{
    return m_state->common->GetLastExpansionDate();
}

double WidgetBaseViewController::GetWidgetContentWidth() const
{
    return m_state->contentWidth;
}

double WidgetBaseViewController::GetWidgetContentHeight() const
{
    return m_state->contentHeight;
}

void WidgetBaseViewController::SetWidgetContentWidth(double width)
{
    m_state->contentWidth = width;
    SetStandaloneWidgetWidth(std::max(width, m_state->standaloneWidth));
}

void WidgetBaseViewController::SetWidgetContentHeight(double height)
{
    m_state->contentHeight = height;
    SetStandaloneWidgetHeight(std::max(height, m_state->standaloneHeight) +
                              GetWidgetHeaderHeight());
}

double WidgetBaseViewController::GetWidgetHeaderHeight() const
{
    return m_state->headerHidden ? 0.0 : kHeaderHeight;
}

CSize WidgetBaseViewController::GetMinimumWidgetSize() const
{
    const double height = GetWidgetHeaderHeight() + (IsExpanded() ? m_state->contentHeight : 0.0);
    return {base_view_controller::ToPoints(m_state->contentWidth),
            base_view_controller::ToPoints(height)};
}

CSize WidgetBaseViewController::GetWidgetSize() const
{
    const bool expanded = IsExpanded();
    const double header = GetWidgetHeaderHeight();
    double width = m_state->contentWidth;
    double contentHeight = expanded ? GetMinimumWidgetSize().cy - header : 0.0;
    if (!IsDocked())
    {
        width = std::max(width, m_state->standaloneWidth);
        if (expanded)
        {
            contentHeight = std::max(contentHeight, m_state->standaloneHeight);
        }
    }
    return {base_view_controller::ToPoints(width),
            base_view_controller::ToPoints(contentHeight + header)};
}

double WidgetBaseViewController::GetStandaloneWidgetWidth() const
{
    return m_state->standaloneWidth;
}

double WidgetBaseViewController::GetStandaloneWidgetHeight() const
{
    return m_state->standaloneHeight;
}

void WidgetBaseViewController::SetStandaloneWidgetWidth(double width)
{
    if (std::fabs(m_state->standaloneWidth - width) < FLT_EPSILON)
    {
        return;
    }
    m_state->standaloneWidth = std::max(width, m_state->contentWidth);
}

void WidgetBaseViewController::SetStandaloneWidgetHeight(double height)
{
    const double contentHeight = height - GetWidgetHeaderHeight();
    if (std::fabs(m_state->standaloneHeight - contentHeight) < FLT_EPSILON)
    {
        return;
    }
    const double minimum = GetMinimumWidgetSize().cy - GetWidgetHeaderHeight();
    m_state->standaloneHeight = contentHeight > minimum ? contentHeight : minimum;
}

void WidgetBaseViewController::SetWidgetFrame(const klplatform::WindowFrame& frame)
{
    m_state->frame = frame;
    if (m_state->window)
    {
        m_state->window->SetFrame(frame);
    }
}

klplatform::WindowFrame WidgetBaseViewController::GetWidgetFrame() const
{
    return m_state->frame;
}

void WidgetBaseViewController::CloseWidget()
{
    SetHidden(true);
    PostWidgetNotification(kCloseNotification);
}

void WidgetBaseViewController::ToggleWidgetState()
{
    m_state->common->ToggleWidgetExpansionState();
}

void WidgetBaseViewController::FlashTitle(int count)
{
    m_state->common->FlashTitle(count);
}

void WidgetBaseViewController::StopFlashTitle()
{
    m_state->common->StopFlashTitle();
}

bool WidgetBaseViewController::IsFlashing() const
{
    return m_state->common->IsFlashing();
}

void WidgetBaseViewController::DraggingBegan(double x, double y)
{
    m_state->draggingX = x;
    m_state->draggingY = y;
    if (!IsDocked() && m_state->window)
    {
        m_state->window->Hide();
    }
}

void WidgetBaseViewController::DraggingEnded(double x, double y, int operation)
{
    if (operation == kDragOperationDelete)
    {
        CloseWidget();
        return;
    }
    PostWidgetNotification(kStandaloneCloseNotification);
    if (operation != kDragOperationNone)
    {
        return;
    }
    StandaloneWindowOpener opener;
    {
        std::lock_guard<std::mutex> lock(base_view_controller::g_openerMutex);
        opener = base_view_controller::g_standaloneOpener;
    }
    if (opener)
    {
        opener(shared_from_this(), x - m_state->draggingX, y - m_state->draggingY);
    }
    else
    {
        klhelper::Log(
            L"WidgetBaseViewController::DraggingEnded(): no standalone widget window "
            L"in this program; the widget stays where it was",
            klhelper::LogLevelWarning);
    }
    PostWidgetNotification(kArrangeNotification);
}

WidgetCommonViewController& WidgetBaseViewController::GetCommonViewController()
{
    return *m_state->common;
}

void WidgetBaseViewController::WidgetExpansionStateChanged()
{
    // The view controller hears its own notification first: the widget
    // learns its state before anyone else acts on it.
    if (const std::shared_ptr<KLWidgetMediator> mediator = GetWidgetMediator())
    {
        mediator->WidgetExpansionStateChanged();
    }
    PostWidgetNotification(kExpansionChangedNotification);
}

void WidgetBaseViewController::RefreshBox()
{
    const std::shared_ptr<klplatform::HeadlessWindow> window = m_state->window;
    if (!window)
    {
        return;
    }
    const bool expanded = IsExpanded();
    const std::string title = klhelper::WStringToUtf8(m_state->common->GetTitle());
    // A collapsed box shows its header alone.
    for (const auto& view : window->GetContentView()->GetSubviews())
    {
        if (view != m_state->header)
        {
            view->SetHidden(!expanded);
        }
    }
    window->SetTitle(m_state->windowTitle.empty() ? title : m_state->windowTitle);
    const std::shared_ptr<klplatform::SectionHeaderView> header = m_state->header;
    header->SetTitle(title);
    header->SetExpanded(expanded);
    header->SetSectionHidden(m_state->hidden);
    header->SetFlashing(IsFlashing());
    header->SetHidden(m_state->headerHidden);
}

void WidgetBaseViewController::PostWidgetNotification(const char* name)
{
    NotificationCenter::DefaultCenter().Post(
        name, {{kNotificationObject, std::weak_ptr<WidgetBaseViewController>(weak_from_this())}});
}

}  // namespace klgui
