#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "gui/contacts/BuddyTypes.h"
#include "gui/contacts/CBListGroup.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/mainwindow/CBListItem.h"

namespace klencrypt
{
class BuddyDataEncryption;
}

namespace klinterprocessbase
{
class InterProcessBase;
}

namespace klgui
{

class IpcBuddyCommandHandler;

// The root of the contact tree; its creation makes the contact-list client's
// command handler for the service link and keeps it. It also holds the
// signed-in account's properties, the display names of its contacts and the
// account's contact-list data encryption (empty while the account does not
// encrypt its contact data). The account tells it each session it signs in
// and out.
// Any thread: the properties, names and encryption are under the root's lock.
class CBListRoot : public CBListItem, public klguibackend::Detail::ILegacyBuddyList
{
public:
    static constexpr const wchar_t* kUnknownUser = L"<unknown user>";

    // Expandable and expanded, like a group. Make it with Create.
    CBListRoot() : CBListItem(0, true) {}

    std::uint32_t GetType() const override { return TypeRoot; }
    // The root is never copied.
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>&,
                                      const ChildFilter*) const override
    {
        return nullptr;
    }

    // Registers the handler at `endpoint`, the process-wide endpoint when
    // null; without an endpoint the root has none.
    static std::shared_ptr<CBListRoot> Create(
        std::shared_ptr<klinterprocessbase::InterProcessBase> endpoint = nullptr);
    bool HasCommandHandler() const { return m_commandHandler != nullptr; }

    // The process-wide root: empty before the contact list starts and after
    // the shutdown released it.
    static std::shared_ptr<CBListRoot> GetInstance();
    static void SetInstance(std::shared_ptr<CBListRoot> root);

    klbuddytypes::tAccountProperties GetAccountProperties() const;
    // Stores the properties. Nothing is sent: the account's change request
    // belongs to the contact list's own account handling.
    void SetAccountProperties(const klbuddytypes::tAccountProperties& properties);
    std::uint32_t GetAccountID() const { return GetAccountProperties().accountID; }
    std::string GetPictureBaseURL() const { return GetAccountProperties().pictureBaseURL; }

    // The account's sessions: the signed-in account's ID, name, session,
    // picture address and data encryption, and "BuddyLoginState".
    void OnAccountLoggedIn(const std::shared_ptr<klhelper::BCommand>& answer,
                           const std::shared_ptr<klguibackend::Detail::Account>& account,
                           const std::shared_ptr<klguibackend::Detail::AccountSessionData>& session,
                           const std::wstring& password) override;
    // No upgrade of old accounts runs here yet.
    bool IsAccountUpgradeRunning() const override { return false; }
    // Nothing of the tree's state is kept at the server yet.
    void OnBeforeLogout() override {}
    void OnAccountLoggedOut() override;

    // The contact's display name, else the fallback, else "<unknown user>".
    std::wstring GetBuddyName(std::uint32_t accountID, const std::wstring& fallback) const;
    void SetBuddyName(std::uint32_t accountID, const std::wstring& name);

    std::shared_ptr<klencrypt::BuddyDataEncryption> GetEncryption() const;
    void SetEncryption(std::shared_ptr<klencrypt::BuddyDataEncryption> encryption);

    // Adds a group under the root; a second group of a known id is ignored.
    void AddGroup(std::uint32_t groupId, const std::wstring& name, bool mirrored);
    // The first group of that exact name, or none.
    std::shared_ptr<CBListGroup> GetGroupByName(const std::wstring& name) const;

private:
    std::shared_ptr<IpcBuddyCommandHandler> m_commandHandler;
    mutable std::mutex m_propertiesMutex;
    klbuddytypes::tAccountProperties m_accountProperties;
    std::map<std::uint32_t, std::wstring> m_names;
    std::shared_ptr<klencrypt::BuddyDataEncryption> m_encryption;
};

}  // namespace klgui
