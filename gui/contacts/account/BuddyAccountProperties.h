#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"

namespace klbuddytypes
{
class AccountOptions;
}

// The signed-in account's properties as the account section of the options
// pane's contact-list tab shows and edits them.
struct BuddyAccountValues
{
    klgui::PasswordObfuscator password;
    std::uint32_t accountId = 0;
    std::uint32_t companyId = 0;
    std::wstring companyName;
    std::wstring displayName;
    std::wstring oldPassword;
    std::wstring eMailAccount;
    std::wstring sectionHeader;
    std::wstring accountPictureUrl;
    std::vector<std::wstring> blackList;
    bool onlyPartnersCanSeeMe = false;
    bool offlinePartnersInOwnGroup = false;
    bool notifyOnPartnerSignIn = false;
    bool notifyOnMessage = false;
    bool logSessionToConsole = false;
    bool commentAfterSession = false;
    bool loggedIn = false;
    bool inCompany = false;
    bool canModify = false;
    bool infoViewHideAlertSection = false;
};

// What other interface code reads of the account's properties.
class BuddyAccountReadOnlyProperties
{
public:
    virtual ~BuddyAccountReadOnlyProperties() = default;
    virtual const BuddyAccountValues& Values() const = 0;
};

// The model behind the options pane's account section: copies the account's
// properties out of the contact-list root, can be copied and compared so
// that the pane tells whether the user changed anything, and writes the
// edited values back to the root, which sends what changed.
//
// Main thread. The application delegate keeps one instance; editors work on
// copies, compare them with IsEqualToBuddyAccountProperties and hand the
// edited one back, whose values the delegate's instance takes before it
// pushes.
class BuddyAccountProperties : public BuddyAccountReadOnlyProperties
{
public:
    // Where pushing reaches beyond the contact-list root. Without them
    // nothing is pushed, and a new password is not sent.
    struct Hooks
    {
        // Whether the main-window logic provides its contact-list window;
        // nothing is pushed without it.
        std::function<bool()> hasContactListWindow;
        // The account password change: the new and the old password.
        std::function<void(const std::wstring& newPassword, const std::wstring& oldPassword)>
            changeAccountPassword;
    };

    BuddyAccountProperties();
    // A copy made as a new instance that takes the other's values; the
    // hooks stay with the original.
    BuddyAccountProperties(const BuddyAccountProperties& other);
    BuddyAccountProperties& operator=(const BuddyAccountProperties&) = delete;
    ~BuddyAccountProperties() override = default;

    const BuddyAccountValues& Values() const override { return m_values; }
    // The editors' access.
    BuddyAccountValues& MutableValues() { return m_values; }
    void SetHooks(Hooks hooks) { m_hooks = std::move(hooks); }

    // Equal when every value but the account ID, the company name and the
    // old password is.
    bool IsEqualToBuddyAccountProperties(const BuddyAccountProperties& other) const;
    void ApplyValuesFromBuddyAccountProperties(const BuddyAccountProperties& other);

    // A change of the key path "BuddyLoginState" reloads; other paths do
    // nothing.
    void ObserveValueForKeyPath(const std::wstring& keyPath);
    // The contact list announced changed account properties.
    void AccountPropertyNotification() { ReloadProperties(); }
    // The observation is made by whoever shows the model: nothing here.
    void RegisterObservers() {}
    void RemoveObservers() {}

    // Copies the root's account properties; while signed out only the
    // signed-in, company and modify flags change. Nothing without a root.
    void ReloadProperties();
    // Hands the edited values to the root, which sends the changes, and
    // asks for the password change when a new password was typed. Only
    // while signed in, with a root and the contact-list window.
    void PushProperties();

    // Sets the option bit when `value`, clears it otherwise.
    static void SetOption(std::uint32_t bit, klbuddytypes::AccountOptions& options, bool value);

private:
    BuddyAccountValues m_values;
    Hooks m_hooks;
};
