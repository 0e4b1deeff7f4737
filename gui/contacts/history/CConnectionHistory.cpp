#include "gui/contacts/history/CConnectionHistory.h"

#include <algorithm>
#include <exception>
#include <string>

#include <boost/lexical_cast.hpp>

#include "core/logging/Logging.h"
#include "session/helpers/SettingsHelpers.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

constexpr const wchar_t* kMachineIDsKey = L"ConnectionHistory";

// The setting's list of integers; empty when the key is not registered (the
// edition leaves it out) or holds another kind.
std::vector<int> ReadIntListSetting(klhelper::ISettings& settings, const std::wstring& key)
{
    if (!settings.IsPropertyRegistered(key))
    {
        return {};
    }
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const auto* list = boost::get<std::vector<int>>(&value);
    return list ? *list : std::vector<int>();
}

}  // namespace

CConnectionHistory::CConnectionHistory() : CConnectionHistory(klshared::GetUserSettings()) {}

CConnectionHistory::CConnectionHistory(const std::shared_ptr<klhelper::ISettings>& settings)
    : m_settings(settings)
{
    LoadConnectionHistory();
}

CConnectionHistory::~CConnectionHistory()
{
    if (m_machineIDs.empty())
    {
        return;
    }
    const std::shared_ptr<klhelper::ISettings> settings = m_settings.lock();
    if (!settings)
    {
        klhelper::Log(klhelper::LogFormat(L"CConnectionHistory: the settings are gone, %1% "
                                          L"machine IDs are not stored") %
                          m_machineIDs.size(),
                      klhelper::LogLevelWarning);
        return;
    }
    try
    {
        settings->SetProperty(kMachineIDsKey, klhelper::PropertyValue(m_machineIDs), false,
                              klhelper::ChangedByLogic);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CConnectionHistory: storing the machine IDs "
                                          L"failed: %1%") %
                          error.what(),
                      klhelper::LogLevelError);
    }
}

bool CConnectionHistory::LoadConnectionHistory()
{
    const std::shared_ptr<klhelper::ISettings> settings = m_settings.lock();
    if (!settings)
    {
        return false;
    }
    const std::vector<std::wstring> accounts = klshared::GetStringListSetting(
        *settings, klshared::UserSettingsKeys::Last_Account_Connections);
    m_machineIDs = ReadIntListSetting(*settings, kMachineIDsKey);
    for (const std::wstring& account : accounts)
    {
        try
        {
            // Sign and digits only: no blanks, no fraction, nothing beyond
            // the range of an int.
            m_accountIDs.push_back(boost::lexical_cast<int>(account));
        }
        catch (const boost::bad_lexical_cast& error)
        {
            klhelper::Log(klhelper::LogFormat(L"CConnectionHistory::LoadConnectionHistory "
                                              L"accounts %1%") %
                              error.what(),
                          klhelper::LogLevelError);
            break;
        }
    }
    return !accounts.empty();
}

std::pair<bool, std::size_t> CConnectionHistory::Contains(int machineID) const
{
    const auto found = std::find(m_machineIDs.begin(), m_machineIDs.end(), machineID);
    return {found != m_machineIDs.end(), static_cast<std::size_t>(found - m_machineIDs.begin())};
}

}  // namespace klgui
