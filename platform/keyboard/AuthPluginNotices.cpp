#include "platform/keyboard/AuthPluginNotices.h"

#include <vector>

namespace klplatform
{

const char* const kAuthPluginKeyboardLayoutRequestNotification =
    "KolmarinthAuthPluginKeyboardLayoutRequestNotification";
const char* const kAuthPluginKeyboardLayoutChangedNotification =
    "KolmarinthAuthPluginKeyboardLayoutChangedNotification";
const char* const kAuthPluginKeyboardLayoutInputSourceIdKey =
    "KolmarinthAuthPluginKeyboardLayoutInputSourceIdKey";

namespace
{
std::atomic<bool> g_inSystemAccount{false};
}  // namespace

bool IsRunningInSystemAccount()
{
    return g_inSystemAccount.load();
}

void SetRunningInSystemAccount(bool inSystemAccount)
{
    g_inSystemAccount.store(inSystemAccount);
}

AuthPluginNotices& AuthPluginNotices::Instance()
{
    static AuthPluginNotices notices;
    return notices;
}

AuthPluginNotices::ObserverId AuthPluginNotices::AddObserver(const std::string& name,
                                                             Observer observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers[++m_lastId] = {name, std::move(observer)};
    return m_lastId;
}

void AuthPluginNotices::RemoveObserver(ObserverId id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers.erase(id);
}

void AuthPluginNotices::Post(const std::string& name, const UserInfo& userInfo)
{
    std::vector<Observer> observers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_observers)
        {
            if (entry.second.first == name)
            {
                observers.push_back(entry.second.second);
            }
        }
    }
    for (const auto& observer : observers)
    {
        observer(userInfo);
    }
}

}  // namespace klplatform
