#include "gui/client/login/PasswordPrompt.h"

#include <utility>

#include "core/threads/InstalledHook.h"

namespace klgui
{
namespace
{
using Hook = klhelper::InstalledHook<PasswordPrompt, PasswordPrompt::Asker>;
}  // namespace

void PasswordPrompt::Install(Asker asker)
{
    Hook::Install(std::move(asker));
}

bool PasswordPrompt::IsInstalled()
{
    return static_cast<bool>(Hook::Get());
}

bool PasswordPrompt::Ask(PasswordDialogStatus& record, const Stopped& stopped)
{
    // A copy, run outside the hook's lock: the user may take a while.
    const Asker asker = Hook::Get();
    return asker && asker(record, stopped);
}

}  // namespace klgui
