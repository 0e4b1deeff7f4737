/*
 * Builds the caches of a connection around one shared CacheBudget and passes settings, clears and
 * key removals on to them. The constructor creates the budget first, since the caches take a
 * pointer to it, then runs Reset for the starting level and sizes. The budget's limit starts from
 * GetMaxCacheSize; Reset and ClearAll leave it alone, and SetBudget replaces it.
 */
#include "codec/cache/CCacheManager.h"

#include <algorithm>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kCacheSize = 26214400;            // 25 MiB
constexpr std::uint32_t kTileCacheSize = 3 * kCacheSize;  // 75 MiB
constexpr std::uint32_t kDefaultMaxCacheSize = 536870912;
// The memory figure the limit is a fifth of.
constexpr std::uint64_t kMemoryFigure = 0x80200000u;

}  // namespace

CCacheManager::CCacheManager()
    : m_budget(std::make_shared<CacheBudget>(GetMaxCacheSize(false))),
      m_updateCache(std::make_shared<CUpdateCache>(m_budget)),
      m_scrollCache(std::make_shared<CScrollCache>(m_budget)),
      m_windowCache(std::make_shared<CWindowCache>(m_budget)),
      m_tileCache(std::make_shared<CTileCache>(m_budget)),
      m_jpegHeaders(std::make_shared<JpegHeaderCache>(m_budget))
{
    Reset();
}

void CCacheManager::Reset()
{
    klhelper::Log(L"Resetting Cache. Cache disabled.", klhelper::LogLevelInfo);
    m_cachingLevel = 0;
    SetMinEntrySize(ScreenParam::kInitialMinEntrySize);
    m_updateCache->SetMaxSize(kCacheSize);
    m_windowCache->SetMaxSize(kCacheSize);
    m_scrollCache->SetMaxSize(kCacheSize);
    m_tileCache->SetMaxSize(kTileCacheSize);
}

// Values above 2 become 2, while 0 and negative ones pass unchanged and count as inactive. A
// partner value of 5 gives level 2, yet the log shows 5. Going from 3 to 4 logs nothing, because
// the level stays 2.
void CCacheManager::SetCachingLevel(std::int32_t value)
{
    const std::int32_t level = value < 3 ? value : 2;
    const bool changed = level != m_cachingLevel;
    m_cachingLevel = level;
    if (changed && klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(klhelper::LogFormat(value <= 0 ? L"Caching deactivated, partners version is "
                                                       L"%1%, own version is %2%"
                                                     : L"Caching activated, partners version is "
                                                       L"%1%, own version is %2%") %
                          value % kOwnCachingVersion,
                      klhelper::LogLevelInfo);
    }
}

void CCacheManager::SetMinEntrySize(std::uint32_t value)
{
    m_minEntrySize = value;
    m_updateCache->SetMinEntrySize(value);
    m_windowCache->SetMinEntrySize(value);
    m_scrollCache->SetMinEntrySize(value);
}

// The JPEG headers stay, and so does their share of the budget.
void CCacheManager::ClearAll()
{
    m_updateCache->Clear();
    m_windowCache->Clear();
    m_scrollCache->Clear();
    m_tileCache->Clear();
}

void CCacheManager::RemoveKeys(std::uint32_t cacheType, const std::uint32_t* keys,
                               std::size_t count)
{
    switch (cacheType)
    {
        case 0:
            m_updateCache->RemoveKeys(keys, count);
            break;
        case 1:
            m_windowCache->RemoveKeys(keys, count);
            break;
        case 2:
            m_scrollCache->RemoveKeys(keys, count);
            break;
        case 3:
            m_tileCache->RemoveKeys(keys, count);
            break;
        default:
            break;
    }
}

std::uint32_t GetMaxCacheSize(bool severalSessions)
{
    std::uint64_t limit = kTileCacheSize;
    if (!severalSessions)
    {
        // Stands when there are no user settings; the cap at the end then brings it down to
        // 429,916,160.
        limit = kDefaultMaxCacheSize;
        if (const auto settings = GetUserSettings())
        {
            const int value = settings->GetInt(UserSettingsKeys::MaxCacheSize);
            // Cast directly, a negative setting would become a huge unsigned number. A limit of 0
            // makes the budget refuse whatever has at least one byte.
            limit = value < 0 ? 0 : static_cast<std::uint64_t>(value);
        }
    }
    return static_cast<std::uint32_t>(std::min(limit, kMemoryFigure / 5));
}

}  // namespace klshared
