#include "gui/mainwindow/CBListItem.h"

namespace klgui
{

void CBListItem::AddChild(std::shared_ptr<CBListItem> child)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_children.push_back(std::move(child));
}

std::size_t CBListItem::GetChildCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_children.size();
}

std::vector<std::shared_ptr<CBListItem>> CBListItem::GetChildren() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_children;
}

void CBListItem::Clear()
{
    std::vector<std::shared_ptr<CBListItem>> children;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        children.swap(m_children);
    }
    for (const auto& child : children)
    {
        child->Clear();
    }
}

}  // namespace klgui
