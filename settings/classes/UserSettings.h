#pragma once

#include <string>

#include "settings/classes/ClientSettings.h"

namespace klshared
{

// The base of the user settings: the client settings, which register the keys
// shared by every process of the product.
using UserSettingsBase = klclientbase::ClientSettings;

// The settings of one user's interface process: every per-user key (see
// UserSettingsKeys), each change announced to the other processes of the
// product over the IPC link, the load from the machine-wide and the
// per-user preferences, and "ClientTabs" forwarded to the service.
//
// Threads: SetProperty runs on whatever thread sets a value and holds no lock
// of its own between reading the old value, setting and reading the new one,
// so two concurrent changes of one key may send their commands in either
// order. Change handlers run in the setting thread.
class UserSettings : public UserSettingsBase
{
public:
    UserSettings();
    ~UserSettings() override;

    // The facade's setter, then the settings command (type 3, class 1) with
    // the new and the previous value to the peers: to the service only for
    // keys with attribute 0x8, to the other connected processes otherwise;
    // keys with 0x4 or 0x10 are never sent. Sent also when the value did not
    // change; nothing is sent while there is no IPC endpoint.
    void SetProperty(const std::wstring& key, const klhelper::PropertyValue& value,
                     bool doNotPersist, klhelper::PropertyChangedBy changedBy) override;

    // Sends every registered key without 0x8 and 0x10 to the connected
    // processes other than the service; called by the IPC endpoint when a
    // desktop process (type 4) has initialised its link.
    void SendAllUserSettings();

    // Loads the machine-wide preferences (without keys of attribute 0x80)
    // and, unless the process runs as root, the user's preferences, which then
    // receive later changes; stamps "Version". True when the last load that
    // ran succeeded.
    virtual bool LoadUserSettings();

    // How the interface takes over a settings change that another process
    // announces; true when it keeps its own value.
    virtual bool HandleSettingChangeCommand(const klhelper::BCommand& command) = 0;

private:
    void OnClientTabsChanged(const std::wstring& key, bool previous);
};

// The interface language code: the user's preferred language while the
// process-wide user settings exist, else the empty text.
std::wstring GetLanguageSetting();

}  // namespace klshared
