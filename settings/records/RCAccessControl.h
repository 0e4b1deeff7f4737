#pragma once

#include <array>
#include <cstddef>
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

// The subjects of a remote-control access profile, in the order in which the
// incoming profile writes them to the settings.
enum class RCAccessItem : int
{
    FileTransfer = 0,
    RemoteControl,
    DisableRemoteInput,
    SwitchSides,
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
// The constructor fills the values with the profile's preset (0 allows every
// subject; 3, the custom profile, and 10 deny every subject). The value
// setters act only in the custom profile, so a preset cannot be altered one
// subject at a time; the flag can be set in every profile. A plain value; no
// thread affinity.
//
// The smallest form the settings converters need; the session framework owns
// the record.
class RCAccessControl
{
public:
    static constexpr int kCustomProfile = 3;
    static constexpr int kDenyAllProfile = 10;

    explicit RCAccessControl(int profile);

    // Builds the process-wide description tables of the access-control
    // items, once; the texts themselves arrive with the session framework.
    static void InitDescriptionTables();
    static bool AreDescriptionTablesBuilt();

    int GetProfile() const { return m_profile; }
    void SetProfile(int profile) { m_profile = profile; }

    int Get(RCAccessItem item) const;
    void Set(RCAccessItem item, int value);

    bool GetFlag() const { return m_flag; }
    void SetFlag(bool flag) { m_flag = flag; }

    int GetFileTransfer() const { return Get(RCAccessItem::FileTransfer); }
    int GetRemoteControl() const { return Get(RCAccessItem::RemoteControl); }
    int GetAllowDisableRemoteInput() const { return Get(RCAccessItem::DisableRemoteInput); }
    int GetSwitchSides() const { return Get(RCAccessItem::SwitchSides); }
    int GetControlRemoteKL() const { return Get(RCAccessItem::ControlRemoteKL); }
    int GetAllowVPN() const { return Get(RCAccessItem::AllowVPN); }
    int GetAllowPartnerViewDesktop() const { return Get(RCAccessItem::AllowPartnerViewDesktop); }
    int GetShareMyFiles() const { return Get(RCAccessItem::ShareMyFiles); }
    int GetShareFilesWithMe() const { return Get(RCAccessItem::ShareFilesWithMe); }
    int GetPrintOnMyPrinters() const { return Get(RCAccessItem::PrintOnMyPrinters); }
    int GetPrintOnRemotePrinters() const { return Get(RCAccessItem::PrintOnRemotePrinters); }

    void SetFileTransfer(int value) { Set(RCAccessItem::FileTransfer, value); }
    void SetRemoteControl(int value) { Set(RCAccessItem::RemoteControl, value); }
    void SetAllowDisableRemoteInput(int value) { Set(RCAccessItem::DisableRemoteInput, value); }
    void SetSwitchSides(int value) { Set(RCAccessItem::SwitchSides, value); }
    void SetControlRemoteKL(int value) { Set(RCAccessItem::ControlRemoteKL, value); }
    void SetAllowVPN(int value) { Set(RCAccessItem::AllowVPN, value); }
    void SetAllowPartnerViewDesktop(int value)
    {
        Set(RCAccessItem::AllowPartnerViewDesktop, value);
    }
    void SetShareMyFiles(int value) { Set(RCAccessItem::ShareMyFiles, value); }
    void SetShareFilesWithMe(int value) { Set(RCAccessItem::ShareFilesWithMe, value); }
    void SetPrintOnMyPrinters(int value) { Set(RCAccessItem::PrintOnMyPrinters, value); }
    void SetPrintOnRemotePrinters(int value) { Set(RCAccessItem::PrintOnRemotePrinters, value); }

    static constexpr std::size_t kItemCount = static_cast<std::size_t>(RCAccessItem::Count);

private:
    int m_profile;
    std::array<int, kItemCount> m_values{};
    bool m_flag = false;
};

using AccessControlIntWriter = std::function<void(const std::wstring&, int)>;

// Writes the profile number under "AccessControl\AC_Server_AccessControlType".
void WriteAccessControlType(int profile, const AccessControlIntWriter& writer);
// Writes the eleven subject values of the incoming profile, one key each, in
// the order of RCAccessItem; the flag is not written.
void WriteAccessControlItems(const RCAccessControl& control, const AccessControlIntWriter& writer);

}  // namespace klclientbase
