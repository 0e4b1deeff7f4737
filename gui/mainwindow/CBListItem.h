#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "gui/mainwindow/ConnectionProperties.h"

namespace klgui
{

class CBListMachine;

// An entry of the contact tree: the root, a group, a contact, a computer or
// a machine. The base owns what all of them share: the children with their
// lock, the weak link to the parent, the ID, the name and the shown name, the
// expanded state and the carried connection properties.
//
// Every item lives in a shared pointer from its making on: adding a child
// links it to the parent's self reference (std::bad_weak_ptr otherwise).
//
// Any thread. The children are under a readers-writer lock: readers (counts,
// look-ups, searches, the source of a copy) share it; writers (adding,
// clearing, removing) are one at a time and take it exclusively only for the
// change itself, so readers are not held up while a writer walks. The other
// fields are under a second lock of the item, since the login, the IPC
// handler and the name cache read them off the main thread while the
// contact list writes them. Locks are taken parent before child. A copy's
// filter runs under the source's shared lock and the target's writer lock:
// it may read the tree, not change the items being copied.
class CBListItem : public std::enable_shared_from_this<CBListItem>
{
public:
    // The answers of GetType: single bits, so that callers test sets of
    // types with masks.
    enum Type : std::uint32_t
    {
        TypeRoot = 1,
        TypeGroup = 2,
        TypeContact = 4,
        TypeComputer = 8,
        TypeMachine = 16,
        TypeItem = 1024
    };
    static constexpr std::uint32_t kComputerOrMachine = TypeComputer | TypeMachine;

    // Whether to keep a child in a copy; passed by pointer, null keeps all.
    using ChildFilter = std::function<bool(const std::shared_ptr<CBListItem>&)>;
    using Children = std::vector<std::shared_ptr<CBListItem>>;

    // Empties the subtree: children still held elsewhere lose theirs too.
    virtual ~CBListItem();
    CBListItem& operator=(const CBListItem&) = delete;

    // Removes the first child of that ID and type after emptying its
    // subtree; false when there is none.
    virtual bool RemoveChild(std::uint32_t id, std::uint32_t type);
    virtual std::uint32_t GetClientID() const { return 0; }
    virtual std::uint32_t GetType() const { return TypeItem; }
    // A copy of this item under `newParent` with copies of the children that
    // `filter` keeps, recursively. The root answers an empty pointer.
    virtual std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                              const ChildFilter* filter) const = 0;
    virtual std::uint32_t GetStateInfo1() const { return 0; }
    virtual std::uint32_t GetStateInfo2() const { return 0; }
    virtual std::uint32_t GetAuxiliaryValue() const { return 0; }
    // Recomputes the shown name; the base shows the name.
    virtual void UpdateDisplayName();

    std::uint32_t GetID() const;
    std::wstring GetName() const;
    std::wstring GetDisplayName() const;
    // Stores the name, then recomputes the shown name.
    void SetName(const std::wstring& name);
    klbuddytypes::ConnectionProperties GetConnectionProperties() const;
    void SetConnectionProperties(const klbuddytypes::ConnectionProperties& properties);

    bool IsExpandable() const;
    bool IsExpanded() const;
    // Changes the flag of an expandable item; does nothing on the others.
    void SetExpanded(bool expanded);

    // The parent while it lives, else empty.
    std::shared_ptr<CBListItem> GetParent() const;
    void SetParent(std::weak_ptr<CBListItem> parent);

    std::uint32_t GetChildCount() const;
    // Empty when index >= the count.
    std::shared_ptr<CBListItem> GetChild(std::uint32_t index) const;
    // A snapshot of the children in the order added.
    Children GetChildren() const;
    // Removes every child, the deepest first.
    void Clear();
    // Replaces the children of `target` by copies of those of this item that
    // `filter` keeps (a filtered deep copy). `target` must be an item nobody
    // else fills at the same time (a fresh copy).
    void CopyChildrenInto(const std::shared_ptr<CBListItem>& target,
                          const ChildFilter* filter) const;

    // The first machine of that session (client) ID in depth-first order;
    // machines are not searched below. Empty when there is none.
    std::shared_ptr<CBListMachine> FindMachineBySessionID(std::uint32_t sessionID) const;
    std::shared_ptr<CBListMachine> FindMachineByClientID(std::uint32_t clientID) const;

protected:
    CBListItem() = default;
    // An expandable item starts expanded.
    CBListItem(std::uint32_t id, bool expandable,
               const klbuddytypes::ConnectionProperties& properties = {});
    // Copies the fields, not the children (a copy gets its own through
    // CopyChildrenInto).
    CBListItem(const CBListItem& other);

    // Appends under the writer lock and links the child to this item;
    // answers the new count. Throws std::bad_weak_ptr when this item is not
    // owned by a shared pointer.
    std::uint32_t AppendChild(const std::shared_ptr<CBListItem>& child);
    // Erases the first child of that ID and type without emptying it.
    bool EraseChild(std::uint32_t id, std::uint32_t type);
    // The last steps of every Clone: a copy is shown opened (it stands for
    // the whole subtree), hangs below `newParent` and gets copies of the
    // children that `filter` keeps.
    std::shared_ptr<CBListItem> FinishClone(const std::shared_ptr<CBListItem>& copy,
                                            const std::shared_ptr<CBListItem>& newParent,
                                            const ChildFilter* filter) const;

    // The lock of the fields, for the derived classes' own fields too. Hold
    // it only for reading or writing them: never while calling out.
    std::unique_lock<std::mutex> LockFields() const
    {
        return std::unique_lock<std::mutex>(m_fieldsMutex);
    }
    // Stores the shown name (the derived UpdateDisplayName).
    void SetDisplayName(std::wstring displayName);

private:
    template <class Match>
    std::shared_ptr<CBListMachine> FindMachine(const Match& match) const;
    std::shared_ptr<CBListItem> TakeMatchingChild(std::uint32_t id, std::uint32_t type, bool clear);
    Children ReleaseChildren();

    // Writers of the children, one at a time; taken before m_childrenMutex.
    mutable std::mutex m_writerMutex;
    mutable std::shared_mutex m_childrenMutex;
    Children m_children;

    mutable std::mutex m_fieldsMutex;
    std::weak_ptr<CBListItem> m_parent;
    bool m_expandable = false;
    bool m_expanded = false;
    std::uint32_t m_id = 0;
    std::wstring m_name;
    std::wstring m_displayName;
    klbuddytypes::ConnectionProperties m_connectionProperties;
};

}  // namespace klgui
