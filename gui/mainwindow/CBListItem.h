#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace klgui
{

// An item of the contact tree: children under the item's mutex. Any thread.
class CBListItem
{
public:
    virtual ~CBListItem() = default;

    void AddChild(std::shared_ptr<CBListItem> child);
    std::size_t GetChildCount() const;
    // A snapshot of the children, in the order added.
    std::vector<std::shared_ptr<CBListItem>> GetChildren() const;
    // Removes all children, recursively.
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CBListItem>> m_children;
};

}  // namespace klgui
