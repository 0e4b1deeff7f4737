#include "core/master/RSResponseToRequestMap.h"

namespace klhelper
{

RSResponseToRequestMap::RSResponseToRequestMap()
    : m_requestByResponse{
          {RSCmdRequestSessionResponse, RSCmdRequestSession},
          {RSCmdDiscoverModulesResponse, RSCmdDiscoverModules},
          {RSCmdSetupCompleteResponse, RSCmdSetupComplete},
          {RSCmdSendAccessControls, RSCmdSendAccessControls},
          {RSCmdSessionTeardownResponse, RSCmdSessionTeardown},
          {RSCmdSessionEnd, RSCmdSessionTeardownResponse},
          {RSCmdSubscribeModulesResponse, RSCmdSubscribeModules},
          {RSCmdSubscribeModulesConfirmedResponse, RSCmdSubscribeModulesConfirmed},
          {RSCmdUnsubscribeModulesResponse, RSCmdUnsubscribeModules},
          {RSCmdDiscoverProvidedFeaturesResponse, RSCmdDiscoverProvidedFeatures},
          {RSCmdRequestProvidedFeaturesResponse, RSCmdRequestProvidedFeatures},
          {RSCmdRequestInstalledAppsResponse, RSCmdRequestInstalledApps},
          {RSCmdRequestAppIconResponse, RSCmdRequestAppIcon},
          {RSCmdRequestAppInstallationResponse, RSCmdRequestAppInstallation},
          {RSCmdRequestAppUninstallationResponse, RSCmdRequestAppUninstallation},
          {RSCmdRequestRunningProcessesResponse, RSCmdRequestRunningProcesses},
          {RSCmdRequestStopProcessesResponse, RSCmdRequestStopProcesses},
          {RSCmdWifiConfigurationOperationResponse, RSCmdWifiConfigurationOperation},
          {RSCmdEmailConfigurationOperationResponse, RSCmdEmailConfigurationOperation},
          {RSCmdExchangeConfigurationOperationResponse, RSCmdExchangeConfigurationOperation},
          {RSCmdMobileConfigurationResponse, RSCmdMobileConfiguration},
          {RSCmdRequestSystemLogResponse, RSCmdRequestSystemLog},
          {RSCmdRequestSystemLogUpdateResponse, RSCmdRequestSystemLogUpdate},
          {RSCmdRequestProcessIconResponse, RSCmdRequestProcessIcon},
          {RSCmdAskConfirmationResponse, RSCmdAskConfirmation},
          {RSCmdExpandScreenGrabbingResponse, RSCmdExpandScreenGrabbing},
      }
{
}

RSCmdType RSResponseToRequestMap::FindRequest(RSCmdType receivedType) const
{
    const auto found = m_requestByResponse.find(receivedType);
    return found == m_requestByResponse.end() ? RSCmdEmpty : found->second;
}

}  // namespace klhelper
