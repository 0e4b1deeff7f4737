#pragma once

#include <memory>
#include <string>

#include "gui/edition/customization/CustomConfigurationUpdater.h"

namespace klgui
{

// The process's configuration updater, which the application delegate runs
// during launch for the bundle's configuration id. Created on first use
// (any thread); runs on the thread that calls UpdateConfigurationIfRequired.
class CustomConfigurationUpdaterGUI
    : public klcustomizable::CustomConfigurationUpdater,
      public std::enable_shared_from_this<CustomConfigurationUpdaterGUI>
{
public:
    // The configuration servers of a deployment. The launch asks them before
    // any settings exist, so a deployment (or a test) that runs its own
    // servers names them in the environment, as it names the resources
    // folder: KL_CONFIGURATION_SERVER and KL_CONFIGURATION_TEST_SERVER
    // replace the base addresses ("https://host[:port]"; any other scheme is
    // refused with a warning and the built-in address stays), and
    // KL_CONFIGURATION_CA_FILE names a PEM file of the authorities to trust
    // instead of the system's. Server certificates are verified either way.
    // Read at every call; any thread.
    static klcustomizable::ConfigurationServers DefaultServers();

    static std::shared_ptr<CustomConfigurationUpdaterGUI> Instance();

    // The updater for the application's own bundle, with these servers (tests
    // make their own; the process-wide one uses DefaultServers).
    CustomConfigurationUpdaterGUI(klcustomizable::ConfigurationServers servers,
                                  const std::string& bundlePath);

    using CustomConfigurationUpdater::UpdateConfigurationIfRequired;
    // Runs the check for `id` (or the platform's id when it is empty) with
    // the process-wide settings and a proxy wait of 15 seconds; false when no
    // id is known.
    bool UpdateConfigurationIfRequired(const std::wstring& id);

    static constexpr int kProxyWaitSeconds = 15;
};

}  // namespace klgui
