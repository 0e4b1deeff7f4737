#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/threads/SignalConnectionDeclarations.h"
#include "settings/store/ISettings.h"

namespace klgui
{

// Watches eight settings of the client settings and turns their changes
// into actions: keyed values to the service, the contact-list client's
// information, the password-security level of incoming sessions and the tab
// mode of the client windows.
//
// The settings raise their change signals after every set, also when the
// value stayed the same, and hand the slot the previous value: a slot acts
// only when the current value differs from it.
//
// Threads: the slots run on the thread that changed the setting (the
// actions must allow that). Each slot holds the observer and the settings
// only weakly, so a change after either is gone does nothing. The
// destructor disconnects every slot.
class SettingsObserver : public std::enable_shared_from_this<SettingsObserver>
{
public:
    // The keyed values sent to the service.
    static constexpr std::uint32_t kChatToThisMachineDisabled = 89;
    static constexpr std::uint32_t kPresentationAutostart = 114;
    static constexpr std::uint32_t kAdminRights = 23;

    // What the changes act on. An empty member has the program's default
    // where one exists here (the keyed value over the process's IPC
    // endpoint, the client windows' tab mode); one without a default is
    // logged as not available.
    struct Actions
    {
        // The contact-list client's information (command 32), with or
        // without the hide-online-state value.
        std::function<void(bool withHideOnlineState)> sendClientInfo;
        // A keyed value to the service (type 23, class 1).
        std::function<void(std::uint32_t key, std::int64_t value)> sendInfoValue;
        // The incoming-session control's new password-security level.
        std::function<void(int level)> enforcePasswordSecurity;
        // The open client windows follow the new tab mode.
        std::function<void()> applyClientTabs;
    };

    // Subscribes the observer to the settings; nothing is subscribed when
    // there are none. The caller keeps the result for as long as the
    // changes should act.
    static std::shared_ptr<SettingsObserver> Create(std::shared_ptr<klhelper::ISettings> settings,
                                                    Actions actions = Actions());
    explicit SettingsObserver(Actions actions);
    ~SettingsObserver();
    SettingsObserver(const SettingsObserver&) = delete;
    SettingsObserver& operator=(const SettingsObserver&) = delete;

private:
    void Subscribe(klhelper::ISettings& settings);
    void OnHideOnlineStateChanged(bool now);
    void OnChatToThisMachineChanged(bool now);
    void OnPasswordStrengthChanged(int now);
    void OnClientTabsChanged(bool now);
    void OnPresentationAutostartChanged(bool now);
    void OnAdminRightsChanged(bool now);
    void SendInfoValue(std::uint32_t key, std::int64_t value);
    void SendClientInfo(bool withHideOnlineState);

    const Actions m_actions;
    std::vector<boost::signals2::connection> m_connections;
    std::weak_ptr<klhelper::ISettings> m_settings;
};

}  // namespace klgui
