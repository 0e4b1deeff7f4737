#include "settings/records/RCAccessControl.h"

#include <atomic>

namespace klclientbase
{
namespace
{
using Values = std::array<int, RCAccessControl::kItemCount>;

constexpr int A = AccessAllowed;
constexpr int C = AccessAfterConfirmation;
constexpr int D = AccessDenied;

// The preset values of the fixed profiles, in RCAccessItem order: file
// transfer, remote control, disable remote input, switch sides, control a
// remote installation, VPN, partner views desktop, share my files, share files
// with me, print on my printers, print on remote printers.
Values PresetValues(int profile)
{
    switch (profile)
    {
        case 0:  // full access
            return {A, A, A, A, A, A, A, A, A, A, A};
        case 1:  // confirm all
            return {C, C, C, A, C, C, C, A, A, C, C};
        case 2:  // view and show
            return {D, D, D, D, D, D, C, D, D, D, D};
        case 4:  // presentation
            return {D, C, A, C, D, D, A, D, D, D, D};
        case 5:
            return {A, D, D, D, D, D, D, D, D, D, D};
        case 6:
            return {C, D, D, D, D, D, D, D, D, D, D};
        case 7:
            return {D, D, D, D, D, A, D, D, D, D, D};
        case 8:
            return {D, D, D, D, D, C, D, D, D, D, D};
        default:  // custom, deny all and unknown profiles
            return {D, D, D, D, D, D, D, D, D, D, D};
    }
}

// Settings keys of the incoming profile's subjects, in RCAccessItem order.
constexpr std::array<const wchar_t*, RCAccessControl::kItemCount> kServerItemKeys{
    L"AccessControl\\AC_Server_Custom_FileTransferAccess",
    L"AccessControl\\AC_Server_Custom_RemoteControlAccess",
    L"AccessControl\\AC_Server_Custom_DisableRemoteImput",
    L"AccessControl\\AC_Client_Custom_ChangeDirAllowed",
    L"AccessControl\\AC_Server_Custom_ControlRemoteKL",
    L"AccessControl\\AC_Server_Custom_AllowVPN",
    L"AccessControl\\AC_Server_Custom_AllowPartnerViewDesktop",
    L"AccessControl\\AC_Server_Custom_AllowMeToUploadToFileBox",
    L"AccessControl\\AC_Server_Custom_AllowMeToDownloadFromFileBox",
    L"AccessControl\\AC_Server_Custom_AllowToPrintOnMyPrinters",
    L"AccessControl\\AC_Server_Custom_AllowToPrintOnRemotePrinters"};
}  // namespace

RCAccessControl::RCAccessControl(int profile) : m_profile(profile), m_values(PresetValues(profile))
{
}

int RCAccessControl::Get(RCAccessItem item) const
{
    return m_values.at(static_cast<std::size_t>(item));
}

void RCAccessControl::Set(RCAccessItem item, int value)
{
    if (m_profile == kCustomProfile)
    {
        m_values.at(static_cast<std::size_t>(item)) = value;
    }
}

void WriteAccessControlType(int profile, const AccessControlIntWriter& writer)
{
    writer(L"AccessControl\\AC_Server_AccessControlType", profile);
}

void WriteAccessControlItems(const RCAccessControl& control, const AccessControlIntWriter& writer)
{
    for (std::size_t index = 0; index < kServerItemKeys.size(); ++index)
    {
        writer(kServerItemKeys[index], control.Get(static_cast<RCAccessItem>(index)));
    }
}

namespace
{
std::atomic<bool> g_descriptionTablesBuilt{false};
}  // namespace

void RCAccessControl::InitDescriptionTables()
{
    g_descriptionTablesBuilt = true;
}

bool RCAccessControl::AreDescriptionTablesBuilt()
{
    return g_descriptionTablesBuilt;
}

}  // namespace klclientbase
