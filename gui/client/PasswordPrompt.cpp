#include "gui/client/PasswordPrompt.h"

#include <mutex>
#include <utility>

namespace klgui
{
namespace
{
std::mutex& AskerMutex()
{
    static std::mutex mutex;
    return mutex;
}

PasswordPrompt::Asker& InstalledAsker()
{
    static PasswordPrompt::Asker asker;
    return asker;
}
}  // namespace

void PasswordPrompt::Install(Asker asker)
{
    std::lock_guard<std::mutex> lock(AskerMutex());
    InstalledAsker() = std::move(asker);
}

bool PasswordPrompt::IsInstalled()
{
    std::lock_guard<std::mutex> lock(AskerMutex());
    return static_cast<bool>(InstalledAsker());
}

bool PasswordPrompt::Ask(PasswordDialogStatus& record)
{
    Asker asker;
    {
        std::lock_guard<std::mutex> lock(AskerMutex());
        asker = InstalledAsker();
    }
    // Outside the lock: the user may take a while.
    return asker && asker(record);
}

}  // namespace klgui
