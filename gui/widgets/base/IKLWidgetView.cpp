#include "gui/widgets/base/IKLWidgetView.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/control/IControl.h"
#include "settings/records/IMessageBox.h"

namespace klgui
{

IKLWidgetView::IKLWidgetView(std::weak_ptr<IControl> control, int resizeMode, bool collapsed)
    : m_resizeMode(resizeMode), m_collapsed(collapsed), m_control(std::move(control))
{
}

IKLWidgetView::~IKLWidgetView()
{
    ReleaseFromControl();
}

void IKLWidgetView::HideFromPanel()
{
    Hide(false);
    if (const std::shared_ptr<IControl> control = GetControl())
    {
        control->SortWidgets({});
    }
}

void IKLWidgetView::SetViewMode(int mode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_viewMode = mode;
    }
    // The call waits, so the view outlives it even when its owner lets go.
    RunOnWidgetMainThread([this] { OnViewModeChanged(); });
}

void IKLWidgetView::SetTitle(const std::wstring& title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_title = title;
}

std::wstring IKLWidgetView::GetTitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

void IKLWidgetView::InitContent()
{
    StoreContentInitialised(true);
}

void IKLWidgetView::SetViewSelf(const std::weak_ptr<IKLWidgetView>& self)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_self = self;
}

std::weak_ptr<IKLWidgetView> IKLWidgetView::GetViewSelf() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_self;
}

void IKLWidgetView::SetCollapsed(bool wanted)
{
    const bool collapsed = IsCollapsed();
    if (wanted == collapsed)
    {
        OnExpansionUnchanged(collapsed);
        return;
    }
    // The flag follows when the view controller reports its new state.
    RunOnWidgetMainThread([this] { ToggleExpansion(); });
}

bool IKLWidgetView::IsCollapsed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_collapsed;
}

bool IKLWidgetView::IsContentInitialised() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_contentInitialised;
}

int IKLWidgetView::GetViewMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewMode;
}

void IKLWidgetView::SetControl(const std::weak_ptr<IControl>& control)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control = control;
}

std::shared_ptr<IControl> IKLWidgetView::GetControl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control.lock();
}

void IKLWidgetView::ShowControl()
{
    if (!IsDocked())
    {
        return;
    }
    if (const std::shared_ptr<IControl> control = GetControl(); control && !control->IsShown())
    {
        control->Show();
    }
}

void IKLWidgetView::ShowMessageBox(const std::wstring& text, const std::wstring& title)
{
    auto box = std::make_shared<CMessageBoxImpl>();
    box->SetTitle(title);
    box->SetMessage(text);
    box->SetButton1(TranslateStringID(L"IDS_OK"), nullptr);
    box->Show();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openMessageBoxes.push_back(std::move(box));
}

void IKLWidgetView::StoreCollapsed(bool collapsed)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_collapsed = collapsed;
}

void IKLWidgetView::StoreContentInitialised(bool initialised)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_contentInitialised = initialised;
}

void IKLWidgetView::StoreHiddenBeforeHide(bool hidden)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hiddenBeforeHide = hidden;
}

bool IKLWidgetView::WasHiddenBeforeHide() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hiddenBeforeHide;
}

void IKLWidgetView::ReleaseFromControl()
{
    std::shared_ptr<IControl> control;
    std::vector<std::shared_ptr<klshared::IMessageBox>> boxes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        control = m_control.lock();
        m_control.reset();
        boxes.swap(m_openMessageBoxes);
    }
    // Called from a destructor: the panel's weak entry of this view has
    // expired already, so the prune drops it.
    if (control)
    {
        control->RemoveExpiredWidgetViews();
    }
    for (const auto& box : boxes)
    {
        box->Close();
    }
}

}  // namespace klgui
