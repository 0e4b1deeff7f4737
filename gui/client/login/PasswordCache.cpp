#include "gui/client/login/PasswordCache.h"

#include <map>
#include <mutex>

namespace klgui
{
namespace
{
std::mutex g_cacheMutex;
std::map<std::wstring, std::shared_ptr<PasswordDialogStatus>>& Cache()
{
    static std::map<std::wstring, std::shared_ptr<PasswordDialogStatus>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<PasswordDialogStatus> PasswordCache::Find(const std::wstring& partnerID)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    const auto found = Cache().find(partnerID);
    return found == Cache().end() ? nullptr : found->second;
}

void PasswordCache::Store(const std::wstring& partnerID,
                          const std::shared_ptr<PasswordDialogStatus>& record)
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache()[partnerID] = record;
}

void PasswordCache::Clear()
{
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache().clear();
}

}  // namespace klgui
