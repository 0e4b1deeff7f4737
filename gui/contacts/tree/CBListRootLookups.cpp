// The contact tree root's look-ups: by group, entry, account, client and
// machine ID, and by group name.

#include <locale>

#include "core/identity/ProductEdition.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "gui/contacts/tree/BListComputer.h"
#include "gui/contacts/tree/BListContact.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/mainwindow/CBListMachine.h"

namespace klgui
{

namespace
{

// Character by character with the global locale, as the server's names are
// compared ignoring case.
std::wstring LowerCasedName(const std::wstring& text)
{
    const std::locale locale;
    std::wstring lower = text;
    for (wchar_t& character : lower)
    {
        character = std::tolower(character, locale);
    }
    return lower;
}

}  // namespace

std::shared_ptr<CBListGroup> CBListRoot::FindGroup(
    const std::function<bool(const CBListGroup&)>& match) const
{
    for (const auto& child : GetChildren())
    {
        if (!child || child->GetType() != TypeGroup)
        {
            continue;
        }
        const auto group = std::static_pointer_cast<CBListGroup>(child);
        if (match(*group))
        {
            return group;
        }
    }
    return nullptr;
}

std::shared_ptr<CBListGroup> CBListRoot::GetGroup(std::uint32_t groupID) const
{
    return FindGroup([groupID](const CBListGroup& group) { return group.GetID() == groupID; });
}

std::shared_ptr<CBListItem> CBListRoot::GetItem(std::uint32_t entryID) const
{
    std::shared_ptr<CBListItem> found;
    FindGroup(
        [&found, entryID](const CBListGroup& group)
        {
            found = group.FindEntry(entryID);
            return found != nullptr;
        });
    return found;
}

std::shared_ptr<BListContact> CBListRoot::GetContact(std::uint32_t entryID) const
{
    const auto item = GetItem(entryID);
    return item && item->GetType() == TypeContact ? std::static_pointer_cast<BListContact>(item)
                                                  : nullptr;
}

std::shared_ptr<BListComputer> CBListRoot::GetComputer(std::uint32_t entryID) const
{
    const auto item = GetItem(entryID);
    return item && item->GetType() == TypeComputer ? std::static_pointer_cast<BListComputer>(item)
                                                   : nullptr;
}

std::shared_ptr<BListContact> CBListRoot::GetBuddy(std::uint32_t accountID) const
{
    std::shared_ptr<BListContact> found;
    FindGroup(
        [&found, accountID](const CBListGroup& group)
        {
            found = group.FindContactByAccountID(accountID);
            return found != nullptr;
        });
    return found;
}

std::shared_ptr<CBListGroup> CBListRoot::GetGroupByBuddyID(std::uint32_t entryID) const
{
    auto group = FindGroup([entryID](const CBListGroup& candidate)
                           { return candidate.FindEntry(entryID) != nullptr; });
    if (!group)
    {
        klhelper::Log(L"BListRoot.GetGroupByBuddyID: Group not found for buddy ID " +
                          std::to_wstring(entryID),
                      klhelper::LogLevelError);
    }
    return group;
}

std::uint32_t CBListRoot::GetGroupIDByBuddyID(std::uint32_t entryID) const
{
    const auto group = GetGroupByBuddyID(entryID);
    return group ? group->GetID() : 0;
}

std::uint32_t CBListRoot::GetGroupIDByName(const std::wstring& name, bool syncOnly) const
{
    const std::wstring wanted = LowerCasedName(name);
    const auto group = FindGroup(
        [&wanted, syncOnly](const CBListGroup& candidate)
        {
            return (!syncOnly || candidate.IsExternalSync()) &&
                   LowerCasedName(candidate.GetName()) == wanted;
        });
    return group ? group->GetID() : 0;
}

std::shared_ptr<CBListGroup> CBListRoot::GetGroupByName(const std::wstring& name) const
{
    const std::wstring wanted = LowerCasedName(name);
    return FindGroup([&wanted](const CBListGroup& candidate)
                     { return LowerCasedName(candidate.GetName()) == wanted; });
}

std::shared_ptr<BListComputer> CBListRoot::GetComputerByClientID(std::uint32_t clientID,
                                                                 bool syncOnly) const
{
    std::shared_ptr<BListComputer> found;
    FindGroup(
        [&found, clientID, syncOnly](const CBListGroup& group)
        {
            if (syncOnly && !group.IsExternalSync())
            {
                return false;
            }
            found = group.FindComputerByClientID(clientID);
            return found != nullptr;
        });
    return found;
}

std::shared_ptr<BListContact> CBListRoot::GetContactByClientID(std::uint32_t clientID,
                                                               bool syncOnly) const
{
    std::shared_ptr<BListContact> found;
    FindGroup(
        [&found, clientID, syncOnly](const CBListGroup& group)
        {
            if (syncOnly && !group.IsExternalSync())
            {
                return false;
            }
            found = group.FindContactWithMachine(clientID);
            return found != nullptr;
        });
    return found;
}

std::shared_ptr<CBListGroup> CBListRoot::GetFirstUnsharedSyncGroup() const
{
    return FindGroup([](const CBListGroup& group)
                     { return group.IsExternalSync() && !group.IsShared(); });
}

std::wstring CBListRoot::GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const
{
    if (klhelper::IsEditionFullClient())
    {
        if (const auto contact = GetBuddy(accountID))
        {
            std::wstring name = contact->GetDisplayName();
            if (!name.empty())
            {
                return name;
            }
        }
    }
    return fallback.empty() ? std::wstring(kUnknownUser) : fallback;
}

}  // namespace klgui
