#include "gui/mainwindow/controls/toolbar/WindowToolbar.h"

#include <algorithm>
#include <utility>

namespace klgui
{

WindowToolbar::WindowToolbar(std::string identifier)
    : m_identifier(std::move(identifier)), m_view(std::make_shared<klplatform::ToolbarView>())
{
    m_view->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewMinYMargin);
}

WindowToolbar::~WindowToolbar()
{
    m_view->RemoveFromSuperview();
}

void WindowToolbar::SetDelegate(Delegate delegate)
{
    m_delegate = std::move(delegate);
}

void WindowToolbar::InsertItemWithItemIdentifier(const std::string& identifier, std::size_t index)
{
    std::shared_ptr<ToolbarItem> item;
    if (identifier == kFlexibleSpaceIdentifier)
    {
        item = std::make_shared<ToolbarFlexibleSpaceItem>(identifier);
        item->SetTag(-1);
    }
    else if (m_delegate)
    {
        item = m_delegate(*this, identifier);
    }
    if (!item)
    {
        return;
    }
    index = std::min(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    UpdateView();
}

void WindowToolbar::RemoveItemAtIndex(std::size_t index)
{
    if (index >= m_items.size())
    {
        return;
    }
    // The item leaves after the view let go of its control.
    const auto leaving = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    UpdateView();
}

void WindowToolbar::SetWindow(const std::shared_ptr<klplatform::HeadlessWindow>& window)
{
    m_view->RemoveFromSuperview();
    m_window = window;
    if (!window)
    {
        return;
    }
    const auto content = window->GetContentView();
    const klplatform::WindowFrame bounds = content->GetFrame();
    content->AddSubview(m_view);
    m_view->SetFrame({0, bounds.height - kHeight, bounds.width, kHeight});
}

void WindowToolbar::UpdateView()
{
    std::vector<klplatform::ToolbarView::Item> viewItems;
    viewItems.reserve(m_items.size());
    for (const auto& item : m_items)
    {
        viewItems.push_back(item->ToolbarViewItem());
    }
    m_view->SetItems(std::move(viewItems));
}

}  // namespace klgui
