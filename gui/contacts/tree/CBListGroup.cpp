#include "gui/contacts/tree/CBListGroup.h"

#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"

namespace klgui
{

CBListGroup::CBListGroup(const klbuddytypes::GroupRecord& record)
    : CBListItem(record.groupID, true, record.connectionProperties),
      m_shared(record.shared),
      m_externalSync(record.externalSync),
      m_tag81Value(record.tag81Value),
      m_sharedPermission(record.sharedPermission),
      m_tag82Text(record.tag82Text),
      m_tag111Value(record.tag111Value),
      m_tag112Value(record.tag112Value)
{
    SetName(record.name);
}

CBListGroup::CBListGroup(const CBListGroup& other) : CBListItem(other)
{
    const auto lock = other.LockFields();
    m_expandState = other.m_expandState;
    m_shared = other.m_shared;
    m_externalSync = other.m_externalSync;
    m_tag81Value = other.m_tag81Value;
    m_sharedPermission = other.m_sharedPermission;
    m_tag82Text = other.m_tag82Text;
    m_tag111Value = other.m_tag111Value;
    m_tag112Value = other.m_tag112Value;
}

std::shared_ptr<CBListItem> CBListGroup::Clone(const std::shared_ptr<CBListItem>& newParent,
                                               const ChildFilter* filter) const
{
    return FinishClone(std::make_shared<CBListGroup>(*this), newParent, filter);
}

void CBListGroup::AddChild(const std::shared_ptr<CBListItem>& entry)
{
    if (AppendChild(entry) == 1 && GetExpandState() == kExpandNotReported)
    {
        SetExpanded(true);
    }
}

bool CBListGroup::RemoveEntry(std::uint32_t id, std::uint32_t type)
{
    return EraseChild(id, type);
}

template <class Entry, class Match>
std::shared_ptr<Entry> CBListGroup::FindChild(std::uint32_t type, const Match& match) const
{
    for (const auto& child : GetChildren())
    {
        if (!child || (child->GetType() & type) == 0)
        {
            continue;
        }
        auto entry = std::dynamic_pointer_cast<Entry>(child);
        if (entry && match(*entry))
        {
            return entry;
        }
    }
    return nullptr;
}

std::shared_ptr<CBListItem> CBListGroup::FindEntry(std::uint32_t entryID) const
{
    return FindChild<CBListItem>(TypeContact | TypeComputer, [entryID](const CBListItem& entry)
                                 { return entry.GetID() == entryID; });
}

std::shared_ptr<BListContact> CBListGroup::FindContactByAccountID(std::uint32_t accountID) const
{
    return FindChild<BListContact>(TypeContact, [accountID](const BListContact& contact)
                                   { return contact.GetAccountID() == accountID; });
}

std::shared_ptr<BListContact> CBListGroup::FindContactWithMachine(std::uint32_t clientID) const
{
    return FindChild<BListContact>(TypeContact, [clientID](const BListContact& contact)
                                   { return contact.FindMachineByClientID(clientID) != nullptr; });
}

std::shared_ptr<BListComputer> CBListGroup::FindComputerByClientID(std::uint32_t clientID) const
{
    return FindChild<BListComputer>(TypeComputer, [clientID](const BListComputer& computer)
                                    { return computer.GetClientID() == clientID; });
}

std::uint32_t CBListGroup::GetExpandState() const
{
    const auto lock = LockFields();
    return m_expandState;
}

void CBListGroup::SetExpandState(std::uint32_t state)
{
    {
        const auto lock = LockFields();
        m_expandState = state;
    }
    SetExpanded(state == kExpandExpanded);
}

bool CBListGroup::NeedsExpandStateReport() const
{
    const std::uint32_t state = GetExpandState();
    const bool expanded = IsExpanded();
    return state == kExpandNotReported || (state == kExpandCollapsed && expanded) ||
           (state == kExpandExpanded && !expanded);
}

bool CBListGroup::IsShared() const
{
    const auto lock = LockFields();
    return m_shared;
}

void CBListGroup::SetShared(bool shared)
{
    const auto lock = LockFields();
    m_shared = shared;
}

bool CBListGroup::IsExternalSync() const
{
    const auto lock = LockFields();
    return m_externalSync;
}

std::uint32_t CBListGroup::GetSharedPermission() const
{
    const auto lock = LockFields();
    return m_sharedPermission;
}

void CBListGroup::SetSharedPermission(std::uint32_t permission)
{
    const auto lock = LockFields();
    m_sharedPermission = permission;
}

std::uint32_t CBListGroup::GetTag81Value() const
{
    const auto lock = LockFields();
    return m_tag81Value;
}

std::wstring CBListGroup::GetTag82Text() const
{
    const auto lock = LockFields();
    return m_tag82Text;
}

std::uint32_t CBListGroup::GetTag111Value() const
{
    const auto lock = LockFields();
    return m_tag111Value;
}

std::uint32_t CBListGroup::GetTag112Value() const
{
    const auto lock = LockFields();
    return m_tag112Value;
}

}  // namespace klgui
