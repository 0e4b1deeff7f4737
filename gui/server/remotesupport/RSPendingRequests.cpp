#include "gui/server/remotesupport/RSPendingRequests.h"

#include <algorithm>
#include <map>

#include "core/master/RSCmdType.h"

namespace klremotesupport
{

std::optional<std::uint8_t> AnsweredRequestType(std::uint8_t receivedType)
{
    using namespace klhelper;
    static const std::map<std::uint8_t, std::uint8_t> kAnswers = {
        {RSCmdRequestSessionResponse, RSCmdRequestSession},
        {RSCmdDiscoverModulesResponse, RSCmdDiscoverModules},
        {RSCmdSetupCompleteResponse, RSCmdSetupComplete},
        {RSCmdSubscribeModulesResponse, RSCmdSubscribeModules},
        {RSCmdSubscribeModulesConfirmedResponse, RSCmdSubscribeModulesConfirmed},
        {RSCmdUnsubscribeModulesResponse, RSCmdUnsubscribeModules},
        {RSCmdSessionTeardownResponse, RSCmdSessionTeardown},
        // The partner's end notice answers this side's teardown response.
        {RSCmdSessionEnd, RSCmdSessionTeardownResponse},
        {RSCmdDiscoverProvidedFeaturesResponse, RSCmdDiscoverProvidedFeatures},
        {RSCmdRequestProvidedFeaturesResponse, RSCmdRequestProvidedFeatures},
        {RSCmdRequestInstalledAppsResponse, RSCmdRequestInstalledApps},
        {RSCmdRequestAppIconResponse, RSCmdRequestAppIcon},
        {RSCmdRequestAppInstallationResponse, RSCmdRequestAppInstallation},
        {RSCmdRequestAppUninstallationResponse, RSCmdRequestAppUninstallation},
        {RSCmdRequestRunningProcessesResponse, RSCmdRequestRunningProcesses},
        {RSCmdRequestStopProcessesResponse, RSCmdRequestStopProcesses},
        {RSCmdRequestProcessIconResponse, RSCmdRequestProcessIcon},
        {RSCmdWifiConfigurationOperationResponse, RSCmdWifiConfigurationOperation},
        {RSCmdRequestSystemLogResponse, RSCmdRequestSystemLog},
        {RSCmdRequestSystemLogUpdateResponse, RSCmdRequestSystemLogUpdate},
        {RSCmdEmailConfigurationOperationResponse, RSCmdEmailConfigurationOperation},
        {RSCmdExchangeConfigurationOperationResponse, RSCmdExchangeConfigurationOperation},
        {RSCmdMobileConfigurationResponse, RSCmdMobileConfiguration},
        // Access controls are exchanged both ways with the same type.
        {RSCmdSendAccessControls, RSCmdSendAccessControls},
        {RSCmdAskConfirmationResponse, RSCmdAskConfirmation},
        {RSCmdExpandScreenGrabbingResponse, RSCmdExpandScreenGrabbing},
    };
    const auto it = kAnswers.find(receivedType);
    if (it == kAnswers.end())
        return std::nullopt;
    return it->second;
}

void RSPendingRequests::Add(std::uint8_t requestType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.push_back(requestType);
}

bool RSPendingRequests::RemoveAnsweredBy(std::uint8_t receivedType)
{
    const auto answered = AnsweredRequestType(receivedType);
    if (!answered)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = std::find(m_pending.begin(), m_pending.end(), *answered);
    if (it != m_pending.end())
        m_pending.erase(it);
    return true;
}

bool RSPendingRequests::Empty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.empty();
}

}  // namespace klremotesupport
