#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/mainwindow/CBListItem.h"

namespace klgui
{

class CBListMachine;

// An account on the contact list; its children are the machines it is
// signed in on. The name is the entry's alias; the shown name is the alias,
// else the name the account gave itself, else its login. Any thread (see
// CBListItem).
class BListContact : public CBListItem
{
public:
    // From a downloaded entry: the ID is the entry ID; login, note, shown
    // name property and smart access stay empty until their properties come.
    explicit BListContact(const klbuddytypes::EntryRecord& record);
    BListContact(const BListContact& other);
    ~BListContact() override = default;

    std::uint32_t GetType() const override { return TypeContact; }
    std::shared_ptr<CBListItem> Clone(const std::shared_ptr<CBListItem>& newParent,
                                      const ChildFilter* filter) const override;
    void UpdateDisplayName() override;

    void AddChild(const std::shared_ptr<CBListMachine>& machine);
    std::vector<std::shared_ptr<CBListMachine>> GetMachines() const;
    // The only machine; with two, and `skipOwn`, the one that is not this
    // installation when the other is. Empty otherwise.
    std::shared_ptr<CBListMachine> GetSingleMachine(bool skipOwn) const;

    std::uint32_t GetAccountID() const;
    std::uint32_t GetAccountFeatures() const;
    std::uint32_t GetAccountType() const;
    std::wstring GetLogin() const;
    void SetLogin(const std::wstring& login);
    std::wstring GetDisplayNameProperty() const;
    void SetDisplayNameProperty(const std::wstring& displayName);
    std::string GetPictureBaseURL() const;
    void SetPictureBaseURL(const std::string& url);
    std::wstring GetNote() const;
    void SetNote(const std::wstring& note);
    std::uint32_t GetSmartAccessIncoming() const;
    void SetSmartAccessIncoming(std::uint32_t value);
    std::uint32_t GetSmartAccessOutgoing() const;
    void SetSmartAccessOutgoing(std::uint32_t value);

private:
    std::uint32_t m_accountID = 0;
    std::uint32_t m_accountFeatures = 0;
    std::wstring m_login;
    std::uint32_t m_accountType = 0;
    std::string m_pictureBaseURL;
    std::wstring m_displayNameProperty;
    std::wstring m_note;
    std::uint32_t m_smartAccessIncoming = 0;
    std::uint32_t m_smartAccessOutgoing = 0;
};

}  // namespace klgui
