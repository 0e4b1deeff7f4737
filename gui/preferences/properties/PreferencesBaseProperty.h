#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KLUserDefaults;

// A check that a preference's edited value may be written; a refusal says
// why in `error` (shown to the user as it is).
class PreferencesPropertyValidating
{
public:
    virtual ~PreferencesPropertyValidating() = default;
    virtual bool ValidateWithError(std::string& error) const = 0;
};

// Whether the user is an administrator: ProcessEnvironment's answer unless
// a test gave another (none restores it). Main thread.
void SetPreferencesAdministratorCheck(std::function<bool()> check);
bool PreferencesUserIsAdministrator();

// One preference of the options window: it reads its value from the user
// defaults (Reload), holds the edited value beside the one read, tells
// whether they differ (IsModified), whether it may be edited at all
// (IsEnabled: not enforced by policy and not reserved to administrators
// while the user is none), validates the edited value and writes it back
// (Commit, which always ends in Reload).
//
// Observers hear every change of the edited value, of `modified`,
// `enforced` and `enabled`, after it happened. Main thread.
class PreferencesBaseProperty
{
public:
    static constexpr int kDefaultPriority = 50;
    // While true, only administrators may edit the options.
    static constexpr const wchar_t* kAdminRightsKey = L"Security_Adminrights";

    using Observer = std::function<void()>;
    using ObserverToken = std::uint64_t;

    // `defaults` null: the process's user-defaults mirror.
    PreferencesBaseProperty(std::wstring identifier, int priority, bool needsRestart,
                            std::shared_ptr<KLUserDefaults> defaults);
    virtual ~PreferencesBaseProperty();
    PreferencesBaseProperty(const PreferencesBaseProperty&) = delete;
    PreferencesBaseProperty& operator=(const PreferencesBaseProperty&) = delete;

    virtual void Reload() = 0;
    virtual void Commit() = 0;
    virtual bool IsModified() const = 0;
    // The base is never enforced.
    virtual bool IsEnforced() const;
    virtual std::wstring Description() const;

    bool IsEnabled() const;
    bool HasInsufficientPrivileges() const { return m_hasInsufficientPrivileges; }

    // Asked in order before a commit; a null one is ignored.
    void AddValidator(std::shared_ptr<PreferencesPropertyValidating> validator);
    void RemoveValidator(const std::shared_ptr<PreferencesPropertyValidating>& validator);
    // The first validator that refuses ends the check with its error; none
    // or all agreeing: true.
    bool ValidateWithError(std::string& error) const;

    ObserverToken AddObserver(Observer observer);
    void RemoveObserver(ObserverToken token);

    const std::wstring& Identifier() const { return m_identifier; }
    int Priority() const { return m_priority; }
    bool NeedsRestart() const { return m_needsRestart; }

protected:
    KLUserDefaults& Defaults() const { return *m_defaults; }
    const std::shared_ptr<KLUserDefaults>& SharedDefaults() const { return m_defaults; }
    // Tells the observers that something they show changed.
    void Changed();
    // Observes the enforcement of `key`: each change runs `before` (when
    // set), then tells the observers. Ends with the property.
    void ObserveEnforcement(const std::wstring& key, std::function<void()> before = nullptr);

private:
    void UpdatePrivileges();

    std::wstring m_identifier;
    int m_priority;
    bool m_needsRestart;
    std::shared_ptr<KLUserDefaults> m_defaults;
    bool m_hasInsufficientPrivileges = false;
    std::vector<std::shared_ptr<PreferencesPropertyValidating>> m_validators;
    std::uint64_t m_adminRightsToken = 0;
    std::vector<std::pair<std::wstring, std::uint64_t>> m_enforcementTokens;
    ObserverToken m_nextObserver = 1;
    std::map<ObserverToken, std::shared_ptr<Observer>> m_observers;
};
