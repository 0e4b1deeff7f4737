#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"
#include "core/wire/session/ScreenUpdateParameters.h"

namespace klshared
{

class CBitmapBuffer;
class CTile;

// The byte budget shared by the caches of one connection: the size this
// side announced to the partner. A store that would pass it is not kept, so
// that a partner cannot make this side hold more than it offered; the
// partner then meets an unknown key, which every cache handles.
class CacheBudget
{
public:
    explicit CacheBudget(std::uint64_t limit) : m_limit(limit) {}
    void SetLimit(std::uint64_t limit) { m_limit = limit; }
    std::uint64_t GetLimit() const { return m_limit; }
    std::uint64_t GetUsed() const { return m_used; }
    // Reserves the bytes; false (nothing reserved) beyond the limit.
    bool Take(std::uint64_t bytes);
    void Release(std::uint64_t bytes) { m_used -= bytes < m_used ? bytes : m_used; }

private:
    std::uint64_t m_limit;
    std::uint64_t m_used = 0;
};

// What every cache stores per key.
struct CacheEntry
{
    std::uint32_t lastUse = 0;
    std::uint32_t useCount = 0;
    klhelper::ByteArrayTuple data;
    std::uint32_t size = 0;
    CRect rect;  // as the partner gave it (wire convention)
    std::map<std::uint32_t, klhelper::ByteArrayTuple> lines;
};

// Base of the four caches of a connection. Keys compare as signed numbers.
// No lock: the decoder's thread only.
class CBaseCache
{
public:
    explicit CBaseCache(std::shared_ptr<CacheBudget> budget);
    virtual ~CBaseCache();

    void SetMaxSize(std::uint32_t size) { m_maxSize = size; }
    std::uint32_t GetMaxSize() const { return m_maxSize; }
    void SetMinEntrySize(std::uint32_t size) { m_minEntrySize = size; }
    std::uint32_t GetMinEntrySize() const { return m_minEntrySize; }
    std::uint32_t GetByteTotal() const { return m_byteTotal; }
    std::size_t GetEntryCount() const { return m_entries.size(); }
    bool HasKey(std::uint32_t key) const;

    void Clear();
    void RemoveKeys(const std::uint32_t* keys, std::size_t count);

protected:
    using EntryMap = std::map<std::int32_t, CacheEntry>;

    static std::uint32_t Now();
    CacheEntry* Find(std::uint32_t key);
    // Drops an entry with its bytes.
    void Erase(std::uint32_t key);
    // Replaces the entry's data: false (and the entry removed, since the
    // partner considers its old content replaced) when the budget refuses.
    bool Replace(std::uint32_t key, const klhelper::ByteArrayTuple& data);
    bool Charge(std::uint64_t bytes);
    void Refund(std::uint64_t bytes);

    EntryMap m_entries;

private:
    std::shared_ptr<CacheBudget> m_budget;
    std::uint32_t m_byteTotal = 0;
    std::uint32_t m_minEntrySize = ScreenParam::kInitialMinEntrySize;
    std::uint32_t m_maxSize = 26214400;
};

// Screen-update data under the CRC-32C of the data.
class CUpdateCache : public CBaseCache
{
public:
    using CBaseCache::CBaseCache;
    // The key the data is stored under; whether it was kept is HasKey's.
    std::uint32_t Put(const klhelper::ByteArrayTuple& data);
    // The data of the key; empty when unknown.
    bool Get(std::uint32_t key, klhelper::ByteArrayTuple& data);
};

// The pixels of a window's rectangle, under the window identifier. The
// rectangle is the partner's: columns left to right - 1, rows top to bottom
// (both included). Stores and restores are clipped to the bitmap and to the
// stored data.
class CWindowCache : public CBaseCache
{
public:
    using CBaseCache::CBaseCache;
    void Store(std::uint32_t window, const CRect& rect, const CBitmapBuffer& bitmap);
    // The area restored (right and bottom excluded); empty when nothing was.
    CRect Restore(std::uint32_t window, const CRect& rect, CBitmapBuffer& bitmap);
};

// The lines of a window, each under its line key, which counts up from the
// line counter exactly as the partner counts.
class CScrollCache : public CBaseCache
{
public:
    using CBaseCache::CBaseCache;
    void SetLineCounter(std::uint32_t value) { m_lineCounter = value; }
    std::uint32_t GetLineCounter() const { return m_lineCounter; }
    // `flags`: one byte per row from the top, non-zero leaves the row out.
    void StoreLines(std::uint32_t window, const CRect& rect, const CBitmapBuffer& bitmap,
                    const std::uint8_t* flags, std::size_t flagCount);
    // `pairs`: (signed 32-bit row, unsigned 32-bit line key), little-endian.
    void RestoreLines(std::uint32_t window, const CRect& rect, CBitmapBuffer& bitmap,
                      const std::uint8_t* pairs, std::size_t length);

private:
    std::uint32_t m_lineCounter = 0;
};

// The pixels of one tile with its rectangle, under the partner's tile key.
class CTileCache : public CBaseCache
{
public:
    using CBaseCache::CBaseCache;
    void Put(std::uint32_t key, const CRect& rect, const klhelper::ByteArrayTuple& data);
    // True when the tile was restored.
    bool RestoreTile(std::uint32_t key, const CTile& tile, CBitmapBuffer& bitmap);
};

// JPEG headers shared between tiles, under the CRC-32C of the header.
class JpegHeaderCache
{
public:
    explicit JpegHeaderCache(std::shared_ptr<CacheBudget> budget = nullptr);
    // True when the key already holds exactly these bytes; otherwise stores
    // a copy (when the budget allows) and answers false.
    bool Put(std::uint32_t key, const std::uint8_t* data, std::uint32_t length);
    // The key when these bytes were cached already, 0 when just stored (a
    // key of 0 stores nothing).
    std::uint32_t Add(const std::uint8_t* data, std::uint32_t length);
    // The header of the key; logged and empty when unknown.
    klhelper::ByteArrayTuple Get(std::uint32_t key) const;
    void Clear();
    std::size_t GetCount() const { return m_headers.size(); }

private:
    std::shared_ptr<CacheBudget> m_budget;
    std::map<std::uint32_t, klhelper::ByteArrayTuple> m_headers;
};

}  // namespace klshared
