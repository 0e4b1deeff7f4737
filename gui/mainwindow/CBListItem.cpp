#include "gui/mainwindow/CBListItem.h"

#include "gui/mainwindow/CBListMachine.h"

namespace klgui
{

namespace
{

// Drops the children the last first, outside every lock: their destructors
// empty their own subtrees.
void ReleaseLastToFirst(CBListItem::Children& children)
{
    while (!children.empty())
    {
        children.pop_back();
    }
}

}  // namespace

CBListItem::CBListItem(std::uint32_t id, bool expandable,
                       const klbuddytypes::ConnectionProperties& properties)
    : m_expandable(expandable), m_expanded(expandable), m_id(id), m_connectionProperties(properties)
{
}

CBListItem::CBListItem(const CBListItem& other) : std::enable_shared_from_this<CBListItem>()
{
    const auto lock = other.LockFields();
    m_parent = other.m_parent;
    m_expandable = other.m_expandable;
    m_expanded = other.m_expanded;
    m_id = other.m_id;
    m_name = other.m_name;
    m_displayName = other.m_displayName;
    m_connectionProperties = other.m_connectionProperties;
}

CBListItem::~CBListItem()
{
    Clear();
}

bool CBListItem::RemoveChild(std::uint32_t id, std::uint32_t type)
{
    return TakeMatchingChild(id, type, true) != nullptr;
}

bool CBListItem::EraseChild(std::uint32_t id, std::uint32_t type)
{
    return TakeMatchingChild(id, type, false) != nullptr;
}

std::shared_ptr<CBListItem> CBListItem::TakeMatchingChild(std::uint32_t id, std::uint32_t type,
                                                          bool clear)
{
    std::lock_guard<std::mutex> writer(m_writerMutex);
    // Only writers change the vector and this is the one: the walk needs no
    // lock against readers.
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
    {
        const std::shared_ptr<CBListItem> child = *it;
        if (!child || child->GetID() != id || child->GetType() != type)
        {
            continue;
        }
        if (clear)
        {
            child->Clear();
        }
        std::unique_lock<std::shared_mutex> exclusive(m_childrenMutex);
        m_children.erase(it);
        return child;
    }
    return nullptr;
}

void CBListItem::UpdateDisplayName()
{
    const auto lock = LockFields();
    m_displayName = m_name;
}

std::uint32_t CBListItem::GetID() const
{
    const auto lock = LockFields();
    return m_id;
}

std::wstring CBListItem::GetName() const
{
    const auto lock = LockFields();
    return m_name;
}

std::wstring CBListItem::GetDisplayName() const
{
    const auto lock = LockFields();
    return m_displayName;
}

void CBListItem::SetName(const std::wstring& name)
{
    {
        const auto lock = LockFields();
        m_name = name;
    }
    UpdateDisplayName();
}

void CBListItem::SetDisplayName(std::wstring displayName)
{
    const auto lock = LockFields();
    m_displayName = std::move(displayName);
}

klbuddytypes::ConnectionProperties CBListItem::GetConnectionProperties() const
{
    const auto lock = LockFields();
    return m_connectionProperties;
}

void CBListItem::SetConnectionProperties(const klbuddytypes::ConnectionProperties& properties)
{
    const auto lock = LockFields();
    m_connectionProperties = properties;
}

bool CBListItem::IsExpandable() const
{
    const auto lock = LockFields();
    return m_expandable;
}

bool CBListItem::IsExpanded() const
{
    const auto lock = LockFields();
    return m_expanded;
}

void CBListItem::SetExpanded(bool expanded)
{
    const auto lock = LockFields();
    if (m_expandable)
    {
        m_expanded = expanded;
    }
}

std::shared_ptr<CBListItem> CBListItem::GetParent() const
{
    const auto lock = LockFields();
    return m_parent.lock();
}

void CBListItem::SetParent(std::weak_ptr<CBListItem> parent)
{
    const auto lock = LockFields();
    m_parent = std::move(parent);
}

std::uint32_t CBListItem::GetChildCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_childrenMutex);
    return static_cast<std::uint32_t>(m_children.size());
}

std::shared_ptr<CBListItem> CBListItem::GetChild(std::uint32_t index) const
{
    std::shared_lock<std::shared_mutex> lock(m_childrenMutex);
    return index < m_children.size() ? m_children[index] : nullptr;
}

CBListItem::Children CBListItem::GetChildren() const
{
    std::shared_lock<std::shared_mutex> lock(m_childrenMutex);
    return m_children;
}

std::uint32_t CBListItem::AppendChild(const std::shared_ptr<CBListItem>& child)
{
    // Before any lock: throws std::bad_weak_ptr when nobody owns this item.
    std::weak_ptr<CBListItem> self = shared_from_this();
    if (!child)
    {
        return GetChildCount();
    }
    child->SetParent(self);
    std::lock_guard<std::mutex> writer(m_writerMutex);
    std::unique_lock<std::shared_mutex> exclusive(m_childrenMutex);
    m_children.push_back(child);
    return static_cast<std::uint32_t>(m_children.size());
}

CBListItem::Children CBListItem::ReleaseChildren()
{
    Children released;
    std::unique_lock<std::shared_mutex> exclusive(m_childrenMutex);
    released.swap(m_children);
    return released;
}

void CBListItem::Clear()
{
    Children released;
    {
        std::lock_guard<std::mutex> writer(m_writerMutex);
        for (const auto& child : m_children)
        {
            if (const std::shared_ptr<CBListItem> held = child)
            {
                held->Clear();
            }
        }
        released = ReleaseChildren();
    }
    ReleaseLastToFirst(released);
}

void CBListItem::CopyChildrenInto(const std::shared_ptr<CBListItem>& target,
                                  const ChildFilter* filter) const
{
    if (!target || target.get() == this)
    {
        return;
    }
    Children dropped;
    {
        std::lock_guard<std::mutex> targetWriter(target->m_writerMutex);
        dropped = target->ReleaseChildren();
        std::shared_lock<std::shared_mutex> source(m_childrenMutex);
        for (const auto& child : m_children)
        {
            if (!child || (filter && *filter && !(*filter)(child)))
            {
                continue;
            }
            auto copy = child->Clone(target, filter);
            if (copy)
            {
                std::unique_lock<std::shared_mutex> exclusive(target->m_childrenMutex);
                target->m_children.push_back(std::move(copy));
            }
        }
    }
    ReleaseLastToFirst(dropped);
}

std::shared_ptr<CBListItem> CBListItem::FinishClone(const std::shared_ptr<CBListItem>& copy,
                                                    const std::shared_ptr<CBListItem>& newParent,
                                                    const ChildFilter* filter) const
{
    copy->SetExpanded(true);
    copy->SetParent(newParent);
    CopyChildrenInto(copy, filter);
    return copy;
}

template <class Match>
std::shared_ptr<CBListMachine> CBListItem::FindMachine(const Match& match) const
{
    std::shared_lock<std::shared_mutex> lock(m_childrenMutex);
    for (const auto& child : m_children)
    {
        if (!child)
        {
            continue;
        }
        if (child->GetType() == TypeMachine)
        {
            auto machine = std::dynamic_pointer_cast<CBListMachine>(child);
            if (machine && match(*machine))
            {
                return machine;
            }
            continue;
        }
        if (auto found = child->FindMachine(match))
        {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<CBListMachine> CBListItem::FindMachineBySessionID(std::uint32_t sessionID) const
{
    return FindMachine([sessionID](const CBListMachine& machine)
                       { return machine.GetSessionID() == sessionID; });
}

std::shared_ptr<CBListMachine> CBListItem::FindMachineByClientID(std::uint32_t clientID) const
{
    return FindMachine([clientID](const CBListMachine& machine)
                       { return machine.GetClientID() == clientID; });
}

}  // namespace klgui
