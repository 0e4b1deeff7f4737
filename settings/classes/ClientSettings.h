#pragma once

#include <memory>
#include <vector>

#include "settings/store/Settings.h"

namespace klclientbase
{

// The settings that every process of the product shares: passwords and
// password data, UDP and routing switches, the incoming access profile, black
// and white lists, session hand-over values, update and wake-on-LAN settings,
// monitoring and management flags, crash-report times and the remote policy
// texts. Everything is registered by the constructor; the class keeps no state
// of its own beyond the facade's.
//
// The edition-dependent defaults are computed once, when the constructor runs,
// so the product module must be set before.
class ClientSettings : public klhelper::Settings
{
public:
    // The converter list of the facade gets the client-settings converter
    // first, then `converters` in their order.
    ClientSettings(const klhelper::PropertyFlags& settingsKind,
                   const std::vector<std::shared_ptr<klhelper::ISettingsConverter>>& converters);
    ~ClientSettings() override;

    // Keeps "MsgBoxDefaultTimeout" between 10 and 300 seconds: stores the
    // clamped value through `setter` and answers false, so that the store does
    // not apply the given one. A value that is not an int is logged and
    // nothing is stored.
    bool ModifySetFun_MsgBoxDefaultTimeout(const std::wstring& key,
                                           const klhelper::PropertyValue& value,
                                           const klhelper::SetContinuation& setter);

private:
    void RegisterClientKeys();
};

// The port the network side's LAN listener could not take (another program
// holds it), 0 while it listens or is off; exchanged with the interface,
// whose status says so.
constexpr const wchar_t* kLanPortInUseKey = L"LanPortInUse";

}  // namespace klclientbase
