#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/AccessControlWrapping.h"
#include "settings/records/RCAccessControl.h"

namespace klgui
{

// One remote-control access record of one direction, its kind: 0 the
// outgoing side ("AccessControl\AC_Client_..."), 1 the incoming side
// ("AccessControl\AC_Server_..."); other kinds keep a record but load one
// that denies everything and store nothing. A new wrapper holds profile 0
// with every value Allowed; PullAccessControls loads the stored record.
// The value setters act only in the custom profile (3); the flag changes in
// every profile. Copies are independent records without the observers.
// Observers hear the changed key and the keys that depend on it (every
// value key depends on "accessControl", "custom" on "accessControlType").
// Main thread.
class AccessControlWrapper : public AccessControlWrapping
{
public:
    using RCAccessControl = klclientbase::RCAccessControl;
    using Observer = std::function<void(const std::wstring& key)>;
    using ObserverToken = std::uint64_t;

    explicit AccessControlWrapper(unsigned kind);
    AccessControlWrapper(const AccessControlWrapper& other);
    AccessControlWrapper& operator=(const AccessControlWrapper& other);
    ~AccessControlWrapper() override = default;

    // The outgoing-connection checks of the settings for remote control
    // (mode 1), file transfer (5) and meetings (9).
    static bool IsRemoteControlConnectionModeAllowed();
    static bool IsFileTransferConnectionModeAllowed();
    static bool IsMeetingConnectionModeAllowed();
    // The keys whose change is announced with a change of `key`.
    static const std::set<std::wstring>& KeyPathsForValuesAffectingValueForKey(
        const std::wstring& key);

    unsigned GetAccessControlKind() const { return m_kind; }
    bool IsServer() const { return m_kind == 1; }

    // The current record; valid until the next SetAccessControl.
    const RCAccessControl* GetAccessControlRecord() const { return m_record.get(); }
    void SetAccessControl(const RCAccessControl& record);

    // Profiles 0 to 2 and 4 to 10 become their preset; 3 the custom record
    // stored for the kind; 11 and above change nothing.
    unsigned GetAccessControlType() const;
    void SetAccessControlType(unsigned type);

    unsigned GetFileTransferAccess() const;
    unsigned GetRemoteControlAccess() const;
    unsigned GetDisableRemoteInputAccess() const;
    unsigned GetChangeDirectionAccess() const;
    unsigned GetControlRemoteKLAccess() const;
    unsigned GetAllowVPNAccess() const;
    unsigned GetAllowPartnerViewDesktopAccess() const;
    unsigned GetShareMyFilesAccess() const;
    unsigned GetShareFilesWithMeAccess() const;
    void SetFileTransferAccess(unsigned value);
    void SetRemoteControlAccess(unsigned value);
    void SetDisableRemoteInputAccess(unsigned value);
    void SetChangeDirectionAccess(unsigned value);
    void SetControlRemoteKLAccess(unsigned value);
    void SetAllowVPNAccess(unsigned value);
    void SetAllowPartnerViewDesktopAccess(unsigned value);
    void SetShareMyFilesAccess(unsigned value);
    void SetShareFilesWithMeAccess(unsigned value);
    bool IsDisableRemoteInputAtStart() const;
    void SetDisableRemoteInputAtStart(bool atStart);

    // The localised text of each value: Full access, Confirm all, Deny, or
    // "Invalid access value".
    std::wstring GetFileTransferString() const;
    std::wstring GetRemoteControlString() const;
    std::wstring GetDisableRemoteInputString() const;
    std::wstring GetChangeDirectionString() const;
    std::wstring GetControlRemoteKLString() const;
    std::wstring GetAllowVPNString() const;
    std::wstring GetAllowPartnerViewDesktopString() const;
    std::wstring GetShareMyFilesString() const;
    std::wstring GetShareFilesWithMeString() const;
    static std::wstring AccessValueString(unsigned value);

    // "type: <profile name>" and one "<text property>: <text>" line each.
    std::wstring Description() const;

    // AccessControlWrapping. Pull loads the stored record of the kind; Push
    // stores it (profile, the service's notice, the custom values) and
    // writes whether connections are accepted: false when file transfer,
    // partner views desktop and VPN are all Denied ("Security_AcceptIncoming"
    // for kind 1, "AccessControl\AC_AllowOutgoingConnections" for kind 0).
    void PullAccessControls() override;
    void PushAccessControls() override;
    // Not a wrapper: false. Else the values and the flag, not the profile.
    bool IsEqualToAccessControl(const AccessControlWrapping& other) const override;
    bool IsCustom() const override;
    const std::vector<std::wstring>& KeysAffectingEnforced() const override
    {
        return m_keysAffectingEnforced;
    }

    ObserverToken AddObserver(Observer observer);
    void RemoveObserver(ObserverToken token);

private:
    unsigned ValueOf(RCAccessControl::WhatAccess what) const;
    void SetValueOf(RCAccessControl::WhatAccess what, unsigned value, const wchar_t* key);
    void Announce(const std::wstring& key);
    bool HasDirection() const { return m_kind <= 1; }

    unsigned m_kind;
    std::vector<std::wstring> m_keysAffectingEnforced;
    std::shared_ptr<const RCAccessControl> m_record;
    ObserverToken m_nextToken = 1;
    std::map<ObserverToken, Observer> m_observers;
};

}  // namespace klgui
