#include "settings/RCAccessControl.h"

namespace klclientbase
{
namespace
{
int PresetAccess(int profile)
{
    switch (profile)
    {
        case 0:
            return RCAccessControl::Allowed;
        case 1:
            return RCAccessControl::AfterConfirmation;
        default:
            return RCAccessControl::Denied;
    }
}
}  // namespace

RCAccessControl::RCAccessControl(int profile)
    : m_profile(profile),
      m_fileTransfer(PresetAccess(profile)),
      m_remoteControl(PresetAccess(profile)),
      m_disableRemoteInput(PresetAccess(profile)),
      m_switchSides(PresetAccess(profile)),
      m_controlRemoteKL(PresetAccess(profile)),
      m_vpn(PresetAccess(profile)),
      m_partnerViewDesktop(PresetAccess(profile)),
      m_shareMyFiles(PresetAccess(profile)),
      m_shareFilesWithMe(PresetAccess(profile)),
      m_printOnMyPrinters(PresetAccess(profile)),
      m_printOnRemotePrinters(PresetAccess(profile))
{
}

}  // namespace klclientbase
