#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gui/mainwindow/CBListItem.h"

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klgui
{

class IpcBuddyCommandHandler;

// What the contact list knows of the signed-in account.
struct AccountProperties
{
    std::uint32_t accountID = 0;  // 0: nobody is signed in
    std::wstring displayName;
    std::wstring accountName;
};

// The root of the contact tree: the signed-in account and the display names
// of its contacts. Its creation makes the contact-list client's command
// handler for the service link and keeps it.
//
// Threads: any; one mutex guards the account and the names.
class CBListRoot : public CBListItem, public std::enable_shared_from_this<CBListRoot>
{
public:
    static constexpr const wchar_t* kUnknownUser = L"<unknown user>";

    // Registers the handler at `endpoint`, the process-wide endpoint when
    // null; without an endpoint the root has none.
    static std::shared_ptr<CBListRoot> Create(
        std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);
    bool HasCommandHandler() const { return m_commandHandler != nullptr; }

    std::uint32_t GetAccountID() const;
    AccountProperties GetAccountProperties() const;
    // The contact's display name, else the fallback, else "<unknown user>".
    std::wstring GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const;

    // Filled by the contact-list client as the account signs in and its
    // contacts arrive.
    void SetAccountProperties(const AccountProperties& properties);
    void SetBuddyName(std::uint32_t accountID, const std::wstring& name);

private:
    std::shared_ptr<IpcBuddyCommandHandler> m_commandHandler;
    mutable std::mutex m_mutex;
    AccountProperties m_account;
    std::map<std::uint32_t, std::wstring> m_names;
};

}  // namespace klgui
