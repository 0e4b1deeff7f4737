/*
 * Keeps one name cache for the whole process behind a mutex and picks the best name a derived
 * cache can offer for an ID. The mutex covers only the shared pointer, while lookups run without
 * it on the caller's own counted copy.
 */
#include "app/names/CNameCache.h"

#include <mutex>
#include <utility>

namespace klshared
{

namespace
{
std::mutex& NameCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CNameCache>& NameCacheInstance()
{
    static std::shared_ptr<CNameCache> instance;
    return instance;
}
}  // namespace

CNameCache::~CNameCache() = default;

void CNameCache::OnNewNumericID(std::uint32_t) {}

std::wstring CNameCache::GetPreferredName(std::uint32_t)
{
    return std::wstring();
}

void CNameCache::HandleNameCachePush(const std::shared_ptr<klhelper::BCommand>&) {}

void CNameCache::HandleNameCacheRequest(const std::shared_ptr<klhelper::BCommand>&) {}

std::wstring CNameCache::GetName(std::uint32_t numericID, bool askPreferred)
{
    std::wstring name;
    // With no preferred name, primary "" and secondary "Anna", the result is "Anna".
    if (askPreferred)
    {
        name = GetPreferredName(numericID);
    }
    if (name.empty())
    {
        name = GetPrimaryName(numericID);
    }
    if (name.empty())
    {
        name = GetSecondaryName(numericID);
    }
    return name;
}

std::shared_ptr<CNameCache> CNameCache::GetInstance()
{
    std::lock_guard<std::mutex> lock(NameCacheMutex());
    return NameCacheInstance();
}

bool CNameCache::Install(std::shared_ptr<CNameCache> cache)
{
    std::lock_guard<std::mutex> lock(NameCacheMutex());
    // The test and the store share one lock, so of two racing callers only one installs. A null
    // cache also returns true but leaves the place free.
    if (NameCacheInstance())
    {
        return false;
    }
    NameCacheInstance() = std::move(cache);
    return true;
}

void CNameCache::Release()
{
    // Declared outside the locked block so that a last reference is dropped after the mutex is
    // free; a cache destructor that calls GetInstance would otherwise block on it.
    std::shared_ptr<CNameCache> released;
    {
        std::lock_guard<std::mutex> lock(NameCacheMutex());
        released = std::move(NameCacheInstance());
        NameCacheInstance() = nullptr;
    }
}

}  // namespace klshared
