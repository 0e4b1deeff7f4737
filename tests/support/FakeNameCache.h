#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/names/CNameCache.h"

namespace kltest
{

// A name cache that answers from tables by numeric ID: preferred names
// (asked for other participants), primary names, and records the numeric
// IDs it was told of. Installed as the process-wide cache for the scope of
// an InstalledNameCache. Any thread.
class FakeNameCache : public klshared::CNameCache
{
public:
    void SetPreferred(std::uint32_t numericID, const std::wstring& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_preferred[numericID] = name;
    }
    void SetPrimary(std::uint32_t numericID, const std::wstring& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_primary[numericID] = name;
    }
    std::vector<std::uint32_t> SeenIDs() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

    void OnNewNumericID(std::uint32_t numericID) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(numericID);
    }
    std::wstring GetPreferredName(std::uint32_t numericID) override
    {
        return Find(m_preferred, numericID);
    }
    std::wstring GetPrimaryName(std::uint32_t numericID) override
    {
        return Find(m_primary, numericID);
    }
    std::wstring GetSecondaryName(std::uint32_t) override { return std::wstring(); }

private:
    std::wstring Find(const std::map<std::uint32_t, std::wstring>& table,
                      std::uint32_t numericID) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = table.find(numericID);
        return found == table.end() ? std::wstring() : found->second;
    }

    mutable std::mutex m_mutex;
    std::map<std::uint32_t, std::wstring> m_preferred;
    std::map<std::uint32_t, std::wstring> m_primary;
    std::vector<std::uint32_t> m_seen;
};

// Installs a fresh FakeNameCache for a scope and removes it afterwards.
class InstalledNameCache
{
public:
    InstalledNameCache() : cache(std::make_shared<FakeNameCache>())
    {
        klshared::CNameCache::Release();
        klshared::CNameCache::Install(cache);
    }
    ~InstalledNameCache() { klshared::CNameCache::Release(); }
    InstalledNameCache(const InstalledNameCache&) = delete;
    InstalledNameCache& operator=(const InstalledNameCache&) = delete;

    const std::shared_ptr<FakeNameCache> cache;
};

}  // namespace kltest
