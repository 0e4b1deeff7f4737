#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/application/services/UrlOpener.h"
#include "platform/process/SpawnAttributes.h"
#include "platform/process/SpawnFileActions.h"

extern char** environ;

namespace klplatform
{

namespace
{

std::mutex g_openerMutex;
DesktopUrlOpener g_desktopOpener;

bool OpenWithXdgOpen(const std::string& url)
{
    std::string program = "xdg-open";
    std::string argument = url;
    std::vector<char*> arguments{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    SpawnFileActions actions;
    const SpawnAttributes attributes;
    int error = 0;
    if (!actions.CloseAllButStandard(error) ||
        posix_spawnp(&child, program.c_str(), actions.Get(), attributes.Get(), arguments.data(),
                     environ) != 0)
    {
        return false;
    }
    int status = 0;
    pid_t waited = 0;
    do
    {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void SetDesktopUrlOpener(DesktopUrlOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_desktopOpener = std::move(opener);
}

bool OpenWithDefaultApplication(const std::string& url)
{
    DesktopUrlOpener desktop;
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        desktop = g_desktopOpener;
    }
    if (desktop && desktop(url))
    {
        return true;
    }
    return OpenWithXdgOpen(url);
}

}  // namespace klplatform
