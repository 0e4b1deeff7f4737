#include "settings/classes/ClientAccessControlWriter.h"

#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{

void WriteClientAccessControlType(int profile, const AccessControlTypeWriter& writer)
{
    writer(UserSettingsKeys::AccessControl_AC_Client_AccessControlType, profile);
}

void WriteClientAccessControl(const klclientbase::RCAccessControl& record,
                              const AccessControlItemWriter& writer)
{
    namespace k = UserSettingsKeys;
    writer(k::AccessControl_AC_Client_Custom_FileTransferAccess, record.GetFileTransfer());
    writer(k::AccessControl_AC_Client_Custom_RemoteControlAccess, record.GetRemoteControl());
    writer(k::AccessControl_AC_Client_Custom_DisableRemoteImput,
           record.GetAllowDisableRemoteInput());
    writer(k::AccessControl_AC_Client_Custom_DisableRemoteInputAtStart, record.GetFlag());
    writer(k::AccessControl_AC_Client_Custom_ControlRemoteKL, record.GetControlRemoteKL());
    writer(k::AccessControl_AC_Client_Custom_AllowVPN, record.GetAllowVPN());
    writer(k::AccessControl_AC_Client_Custom_AllowPartnerViewDesktop,
           record.GetAllowPartnerViewDesktop());
    writer(k::AccessControl_AC_Client_Custom_ShareMyFiles, record.GetShareMyFiles());
    writer(k::AccessControl_AC_Client_Custom_ShareFilesWithMe, record.GetShareFilesWithMe());
    writer(k::AccessControl_AC_Client_Custom_AllowToPrintOnMyPrinters,
           record.GetPrintOnMyPrinters());
    writer(k::AccessControl_AC_Client_Custom_AllowToPrintOnRemotePrinters,
           record.GetPrintOnRemotePrinters());
}

}  // namespace klshared
