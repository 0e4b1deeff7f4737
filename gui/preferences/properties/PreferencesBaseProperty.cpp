#include "gui/preferences/properties/PreferencesBaseProperty.h"

#include <algorithm>

#include "app/environment/ProcessEnvironment.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{
std::function<bool()>& AdministratorCheck()
{
    static std::function<bool()> check;
    return check;
}
}  // namespace

void SetPreferencesAdministratorCheck(std::function<bool()> check)
{
    AdministratorCheck() = std::move(check);
}

bool PreferencesUserIsAdministrator()
{
    const auto& check = AdministratorCheck();
    return check ? check() : ProcessEnvironment::IsRunningAsAdministrator();
}

PreferencesBaseProperty::PreferencesBaseProperty(std::wstring identifier, int priority,
                                                 bool needsRestart,
                                                 std::shared_ptr<KLUserDefaults> defaults)
    : m_identifier(std::move(identifier)),
      m_priority(priority),
      m_needsRestart(needsRestart),
      m_defaults(defaults ? std::move(defaults) : KLUserDefaults::GetKLUserDefaults())
{
    m_adminRightsToken = m_defaults->AddObserver(kAdminRightsKey,
                                                 [this](const std::wstring&)
                                                 {
                                                     UpdatePrivileges();
                                                     Changed();
                                                 });
    UpdatePrivileges();
}

PreferencesBaseProperty::~PreferencesBaseProperty()
{
    m_defaults->RemoveObserver(m_adminRightsToken, kAdminRightsKey);
    for (const auto& [key, token] : m_enforcementTokens)
    {
        m_defaults->Enforced().RemoveObserver(token, key);
    }
}

void PreferencesBaseProperty::UpdatePrivileges()
{
    m_hasInsufficientPrivileges =
        m_defaults->BoolForKey(kAdminRightsKey) && !PreferencesUserIsAdministrator();
}

bool PreferencesBaseProperty::IsEnforced() const
{
    return false;
}

std::wstring PreferencesBaseProperty::Description() const
{
    return L"PreferencesBaseProperty '" + m_identifier + L"'";
}

bool PreferencesBaseProperty::IsEnabled() const
{
    return !m_hasInsufficientPrivileges && !IsEnforced();
}

void PreferencesBaseProperty::AddValidator(std::shared_ptr<PreferencesPropertyValidating> validator)
{
    if (validator)
    {
        m_validators.push_back(std::move(validator));
    }
}

void PreferencesBaseProperty::RemoveValidator(
    const std::shared_ptr<PreferencesPropertyValidating>& validator)
{
    m_validators.erase(std::remove(m_validators.begin(), m_validators.end(), validator),
                       m_validators.end());
}

bool PreferencesBaseProperty::ValidateWithError(std::string& error) const
{
    return std::all_of(m_validators.begin(), m_validators.end(),
                       [&error](const auto& validator)
                       { return validator->ValidateWithError(error); });
}

PreferencesBaseProperty::ObserverToken PreferencesBaseProperty::AddObserver(Observer observer)
{
    const ObserverToken token = m_nextObserver++;
    m_observers.emplace(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void PreferencesBaseProperty::RemoveObserver(ObserverToken token)
{
    m_observers.erase(token);
}

void PreferencesBaseProperty::Changed()
{
    // A copy: an observer may add or remove observers.
    std::vector<std::shared_ptr<Observer>> observers;
    for (const auto& entry : m_observers)
    {
        observers.push_back(entry.second);
    }
    for (const auto& observer : observers)
    {
        (*observer)();
    }
}

void PreferencesBaseProperty::ObserveEnforcement(const std::wstring& key,
                                                 std::function<void()> before)
{
    const auto token = m_defaults->Enforced().AddObserver(key,
                                                          [this, before](const std::wstring&)
                                                          {
                                                              if (before)
                                                              {
                                                                  before();
                                                              }
                                                              Changed();
                                                          });
    m_enforcementTokens.emplace_back(key, token);
}
