#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/mainwindow/CBListItem.h"

namespace klgui
{

class BListComputer;
class BListContact;

// A group of the contact tree: contacts and computers as children, its ID
// the group ID. It also keeps the expand state the server holds for it, so
// that the list can tell the server what the user opened or closed here.
// Any thread (see CBListItem).
class CBListGroup : public CBListItem
{
public:
    // The server's expand states.
    static constexpr std::uint32_t kExpandNotReported = 0;
    static constexpr std::uint32_t kExpandExpanded = 1;
    static constexpr std::uint32_t kExpandCollapsed = 2;

    // Expandable and expanded; the expand state starts unreported (the
    // receiver applies the record's with SetExpandState).
    explicit CBListGroup(const klbuddytypes::GroupRecord& record);
    CBListGroup(const CBListGroup& other);
    ~CBListGroup() override = default;

    std::uint32_t GetType() const override { return TypeGroup; }
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                      const ChildFilter* filter) const override;

    // Appends a contact or computer; the first entry of a group whose
    // expand state was never reported opens the group.
    void AddChild(const std::shared_ptr<CBListItem>& entry);
    // Removes the direct child of that ID and type without emptying it.
    bool RemoveEntry(std::uint32_t id, std::uint32_t type);
    // The first direct contact or computer of that entry ID.
    std::shared_ptr<CBListItem> FindEntry(std::uint32_t entryID) const;
    std::shared_ptr<BListContact> FindContactByAccountID(std::uint32_t accountID) const;
    // The first contact signed in on a machine of that client ID.
    std::shared_ptr<BListContact> FindContactWithMachine(std::uint32_t clientID) const;
    std::shared_ptr<BListComputer> FindComputerByClientID(std::uint32_t clientID) const;

    std::uint32_t GetExpandState() const;
    // Stores the server's state and opens the group exactly when it is 1.
    void SetExpandState(std::uint32_t state);
    // True when the server's state is unreported or differs from what the
    // group shows here.
    bool NeedsExpandStateReport() const;

    bool IsShared() const;
    void SetShared(bool shared);
    bool IsExternalSync() const;
    std::uint32_t GetSharedPermission() const;
    void SetSharedPermission(std::uint32_t permission);
    std::uint32_t GetTag81Value() const;
    std::wstring GetTag82Text() const;
    std::uint32_t GetTag111Value() const;
    std::uint32_t GetTag112Value() const;

private:
    template <class Entry, class Match>
    std::shared_ptr<Entry> FindChild(std::uint32_t type, const Match& match) const;

    std::uint32_t m_expandState = kExpandNotReported;
    bool m_shared = false;
    bool m_externalSync = false;
    std::uint32_t m_tag81Value = 0;
    std::uint32_t m_sharedPermission = 0;
    std::wstring m_tag82Text;
    std::uint32_t m_tag111Value = 0;
    std::uint32_t m_tag112Value = 0;
};

}  // namespace klgui
