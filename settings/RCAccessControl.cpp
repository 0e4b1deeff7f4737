#include "settings/RCAccessControl.h"

namespace klclientbase
{
namespace
{
// Settings keys of the incoming profile's subjects, in RCAccessItem order.
constexpr std::array<const wchar_t*, static_cast<std::size_t>(RCAccessItem::Count)> kServerItemKeys{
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

RCAccessControl::RCAccessControl(int profile) : m_profile(profile)
{
    m_values.fill(profile == kDenyAllProfile ? AccessDenied : AccessAllowed);
}

int RCAccessControl::Get(RCAccessItem item) const
{
    return m_values.at(static_cast<std::size_t>(item));
}

void RCAccessControl::Set(RCAccessItem item, int value)
{
    m_values.at(static_cast<std::size_t>(item)) = value;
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

}  // namespace klclientbase
