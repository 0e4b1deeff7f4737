#pragma once

#include <cstdint>
#include <memory>

#include "codec/cache/ScreenCaches.h"

namespace klshared
{

// The caches of one connection: update, scroll, window and tile caches and
// the JPEG header cache, all charged to one byte budget, and the caching
// level that follows the partner's caching version. Owned by the screen
// decoder; its thread only.
class CCacheManager
{
public:
    // The caching version of this side.
    static constexpr std::int32_t kOwnCachingVersion = 2;

    CCacheManager();

    // Logs, sets level 0, the minimum entry size 300 and the per-cache
    // maximum sizes; keeps the entries.
    void Reset();
    void SetCachingLevel(std::int32_t value);
    std::int32_t GetCachingLevel() const { return m_cachingLevel; }
    bool IsCachingActive() const { return m_cachingLevel > 0; }
    // The update, window and scroll caches' minimum entry size.
    void SetMinEntrySize(std::uint32_t value);
    void ClearAll();
    // Cache type 0 update, 1 window, 2 scroll, 3 tile; others do nothing.
    void RemoveKeys(std::uint32_t cacheType, const std::uint32_t* keys, std::size_t count);

    // The budget all caches share: what this side offered the partner.
    void SetBudget(std::uint64_t bytes) { m_budget->SetLimit(bytes); }
    const std::shared_ptr<CacheBudget>& GetBudget() const { return m_budget; }

    const std::shared_ptr<CUpdateCache>& GetUpdateCache() const { return m_updateCache; }
    const std::shared_ptr<CScrollCache>& GetScrollCache() const { return m_scrollCache; }
    const std::shared_ptr<CWindowCache>& GetWindowCache() const { return m_windowCache; }
    const std::shared_ptr<CTileCache>& GetTileCache() const { return m_tileCache; }
    const std::shared_ptr<JpegHeaderCache>& GetJpegHeaderCache() const { return m_jpegHeaders; }

private:
    std::shared_ptr<CacheBudget> m_budget;
    std::shared_ptr<CUpdateCache> m_updateCache;
    std::shared_ptr<CScrollCache> m_scrollCache;
    std::shared_ptr<CWindowCache> m_windowCache;
    std::shared_ptr<CTileCache> m_tileCache;
    std::shared_ptr<JpegHeaderCache> m_jpegHeaders;
    std::int32_t m_cachingLevel = 0;
    std::uint32_t m_minEntrySize = 300;
};

// The byte budget offered to a partner: with several screen sessions open
// three times 25 MiB, else the user setting "MaxCacheSize"; at most a fifth
// of the memory figure 0x80200000 (429,916,160 bytes).
std::uint32_t GetMaxCacheSize(bool severalSessions);

}  // namespace klshared
