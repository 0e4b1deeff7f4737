#pragma once

#include <array>
#include <functional>
#include <string>

namespace klclientbase
{

// One access value of a remote-control subject.
enum RCAccessValue : int
{
    AccessAllowed = 0,
    AccessAfterConfirmation = 1,
    AccessDenied = 2
};

// The subjects of a remote-control access profile, in the order in which
// they are written to the settings.
enum class RCAccessItem : int
{
    FileTransfer = 0,
    RemoteControl,
    DisableRemoteInput,
    ChangeDirAllowed,
    ControlRemoteKL,
    AllowVPN,
    AllowPartnerViewDesktop,
    ShareMyFiles,
    ShareFilesWithMe,
    PrintOnMyPrinters,
    PrintOnRemotePrinters,
    Count
};

// The remote-control access profile: a profile number, one access value per
// subject and the flag that disables remote input at the start of a session.
// Profile 3 is the custom profile whose values are set one by one; profile 10
// denies everything; the other profiles start with every subject allowed.
// A plain value; no thread affinity.
class RCAccessControl
{
public:
    static constexpr int kCustomProfile = 3;
    static constexpr int kDenyAllProfile = 10;

    explicit RCAccessControl(int profile);

    int GetProfile() const { return m_profile; }
    void SetProfile(int profile) { m_profile = profile; }

    int Get(RCAccessItem item) const;
    void Set(RCAccessItem item, int value);

    bool GetDisableRemoteInputAtStart() const { return m_disableRemoteInputAtStart; }
    void SetDisableRemoteInputAtStart(bool disable) { m_disableRemoteInputAtStart = disable; }

    int GetFileTransfer() const { return Get(RCAccessItem::FileTransfer); }
    int GetAllowPartnerViewDesktop() const { return Get(RCAccessItem::AllowPartnerViewDesktop); }
    int GetAllowVPN() const { return Get(RCAccessItem::AllowVPN); }

private:
    int m_profile;
    std::array<int, static_cast<std::size_t>(RCAccessItem::Count)> m_values{};
    bool m_disableRemoteInputAtStart = false;
};

using AccessControlIntWriter = std::function<void(const std::wstring&, int)>;

// Writes the profile number under "AccessControl\AC_Server_AccessControlType".
void WriteAccessControlType(int profile, const AccessControlIntWriter& writer);
// Writes the eleven subject values of the incoming profile, one key each, in
// the order of RCAccessItem.
void WriteAccessControlItems(const RCAccessControl& control, const AccessControlIntWriter& writer);

}  // namespace klclientbase
