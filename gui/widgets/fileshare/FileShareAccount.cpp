/*
 * Keeps one process-wide account link in a function-local static and swaps or reads it with the
 * atomic shared_ptr functions, so a reader's copy outlives a replacement.
 */
#include "gui/widgets/fileshare/FileShareAccount.h"

#include <atomic>

namespace klgui
{
namespace
{
std::shared_ptr<const FileShareAccount>& Installed()
{
    static std::shared_ptr<const FileShareAccount> account;
    return account;
}
}  // namespace

void FileShareAccount::Install(std::shared_ptr<const FileShareAccount> account)
{
    std::atomic_store(&Installed(), std::move(account));
}

std::shared_ptr<const FileShareAccount> FileShareAccount::Get()
{
    return std::atomic_load(&Installed());
}

}  // namespace klgui
