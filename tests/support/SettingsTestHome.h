/*
 * Prepares the process-wide state that settings tests depend on and builds the paths at which they
 * find the user's and the machine's preference files under the temporary home.
 */
#pragma once

#include <stdlib.h>

#include <string>

#include "core/identity/ProductEdition.h"
#include "settings/storage/ProcessSituation.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// A fresh KL_HOME for the preference files, an ordinary (not root) process
// and the support edition (module 2).
class SettingsTestHome
{
public:
    SettingsTestHome()
    {
        klhelper::ProcessSituation::OverrideRoot(false);
        klhelper::ProcessSituation::SetRunningAsAgent(false);
        klhelper::SetEdition(2);
    }

    std::string UserPreferences(const std::string& applicationId) const
    {
        return m_dir.Path() + "/.config/kolmarinth/" + applicationId + ".plist";
    }
    std::string MachinePreferences(const std::string& applicationId) const
    {
        return m_dir.Path() + "/etc/kolmarinth/" + applicationId + ".plist";
    }
    const std::string& Path() const { return m_dir.Path(); }

private:
    // Must stay declared before m_homeVariable: members are initialised in declaration order, and
    // that one's initialiser reads this directory's path.
    TempDir m_dir;
    ScopedEnvironment m_homeVariable{"KL_HOME", m_dir.Path()};
};

}  // namespace kltest
