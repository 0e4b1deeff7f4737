#include "settings/storage/ProcessSituation.h"

#include <atomic>

#include "core/system/RootUser.h"

namespace klhelper
{
namespace
{
std::atomic<bool> g_agent{false};
std::atomic<int> g_rootOverride{-1};
}  // namespace

bool ProcessSituation::IsRoot()
{
    const int overridden = g_rootOverride.load();
    return overridden < 0 ? IsRootUser() : overridden != 0;
}

bool ProcessSituation::IsRunningAsAgent()
{
    return g_agent.load();
}

void ProcessSituation::SetRunningAsAgent(bool agent)
{
    g_agent.store(agent);
}

void ProcessSituation::OverrideRoot(std::optional<bool> root)
{
    g_rootOverride.store(root ? (*root ? 1 : 0) : -1);
}

}  // namespace klhelper
