#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace klplatform
{

// The notices exchanged with the product's authorisation plug-in, which runs
// at the login window: the keyboard asks for the layout chosen there and the
// plug-in answers with the layout's input source id.
extern const char* const kAuthPluginKeyboardLayoutRequestNotification;
extern const char* const kAuthPluginKeyboardLayoutChangedNotification;
// The key of the input source id in the answer's user info.
extern const char* const kAuthPluginKeyboardLayoutInputSourceIdKey;

// Whether this process runs in the system account, that is at the login
// window. This headless system has no login window: the answer is false
// unless a test says otherwise. Any thread.
bool IsRunningInSystemAccount();
void SetRunningInSystemAccount(bool inSystemAccount);

// The distributed notices of the login window, by name, each with a user
// info of texts. Nothing on this system answers for the plug-in but tests.
// Any thread; observers run on the posting thread with no lock held, and
// may add or remove observers (also themselves) while they run.
class AuthPluginNotices
{
public:
    using UserInfo = std::map<std::string, std::string>;
    using Observer = std::function<void(const UserInfo&)>;
    using ObserverId = std::uint64_t;

    static AuthPluginNotices& Instance();

    ObserverId AddObserver(const std::string& name, Observer observer);
    void RemoveObserver(ObserverId id);
    void Post(const std::string& name, const UserInfo& userInfo = {});

private:
    std::mutex m_mutex;
    ObserverId m_lastId = 0;
    std::map<ObserverId, std::pair<std::string, Observer>> m_observers;
};

}  // namespace klplatform
