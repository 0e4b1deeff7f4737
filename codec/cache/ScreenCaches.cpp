/*
 * Holds update data, pixels and JPEG headers by key, copies pixels out of a bitmap and back into
 * it, and charges the bytes to a shared budget. In the caches derived from CBaseCache, stores go
 * through Charge and removals through Refund, which move the budget and the cache's own total
 * together. An entry's size must equal what was charged for it, since Erase and Clear refund
 * exactly that number. Rectangles from the partner include their bottom row, while the clipped
 * areas worked out here exclude it, so conversions by one row recur.
 */
#include "codec/cache/ScreenCaches.h"

#include <algorithm>
#include <cstring>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/tiles/CTile.h"
#include "core/bytes/Crc32c.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"

namespace klshared
{
namespace
{

// The bytes of `columns` pixels (4-bit bitmaps count half bytes).
std::size_t PixelBytes(std::int64_t columns, std::uint32_t bitsPerPixel)
{
    return static_cast<std::size_t>(columns) * bitsPerPixel / 8;
}

// The part of the partner's window rectangle (columns left .. right - 1,
// rows top .. bottom) that lies in the bitmap, right and bottom excluded.
CRect WindowArea(const CRect& rect, const CBitmapBuffer& bitmap)
{
    // Widened first, because adding 1 to the largest 32-bit bottom would overflow.
    const std::int64_t bottom = std::int64_t{rect.bottom} + 1;
    // For a bitmap of 800 x 600, the partner's (-5, 10, 100, 19) becomes (0, 10, 100, 20): 100
    // columns and 10 rows.
    CRect area(std::max(rect.left, 0), std::max(rect.top, 0),
               static_cast<std::int32_t>(std::min<std::int64_t>(rect.right, bitmap.GetWidth())),
               static_cast<std::int32_t>(std::min<std::int64_t>(bottom, bitmap.GetHeight())));
    return area.IsRectEmpty() ? CRect() : area;
}

}  // namespace

bool CacheBudget::Take(std::uint64_t bytes)
{
    // The first test keeps the subtraction from wrapping, and the second avoids a sum that could
    // overflow. With a limit of 100 and 80 used, 30 more is refused because 80 > 70. If the limit
    // is lowered below what is used, stores of one byte or more fail until enough is released.
    if (bytes > m_limit || m_used > m_limit - bytes)
    {
        return false;
    }
    m_used += bytes;
    return true;
}

CBaseCache::CBaseCache(std::shared_ptr<CacheBudget> budget) : m_budget(std::move(budget)) {}

CBaseCache::~CBaseCache()
{
    // The budget is shared and can outlive this cache, so the bytes must be given back here.
    Clear();
}

std::uint32_t CBaseCache::Now()
{
    return static_cast<std::uint32_t>(klhelper::GetTickCount());
}

bool CBaseCache::HasKey(std::uint32_t key) const
{
    return m_entries.count(static_cast<std::int32_t>(key)) != 0;
}

CacheEntry* CBaseCache::Find(std::uint32_t key)
{
    const auto it = m_entries.find(static_cast<std::int32_t>(key));
    return it == m_entries.end() ? nullptr : &it->second;
}

bool CBaseCache::Charge(std::uint64_t bytes)
{
    // The budget is asked first, so a refusal leaves the cache's own total untouched.
    if (m_budget && !m_budget->Take(bytes))
    {
        return false;
    }
    m_byteTotal += static_cast<std::uint32_t>(bytes);
    return true;
}

void CBaseCache::Refund(std::uint64_t bytes)
{
    if (m_budget)
    {
        m_budget->Release(bytes);
    }
    // Clamped so that the unsigned total stops at 0 instead of wrapping.
    m_byteTotal -= static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, m_byteTotal));
}

void CBaseCache::Erase(std::uint32_t key)
{
    const auto it = m_entries.find(static_cast<std::int32_t>(key));
    if (it != m_entries.end())
    {
        Refund(it->second.size);
        m_entries.erase(it);
    }
}

bool CBaseCache::Replace(std::uint32_t key, const klhelper::ByteArrayTuple& data)
{
    // Creates the entry when the key is new; its size of 0 makes the refund below a no-op.
    // Rectangle, use count and lines of an existing entry are kept, so callers set those that must
    // change.
    CacheEntry& entry = m_entries[static_cast<std::int32_t>(key)];
    // The old bytes go back before the new ones are charged. With a limit of 100, replacing 60
    // bytes by 70 works; charging first would need 130. The size is zeroed at once so that Erase
    // on the refusal path does not refund the same bytes twice.
    Refund(entry.size);
    entry.size = 0;
    entry.data = {};
    if (!Charge(data.Length()))
    {
        Erase(key);
        return false;
    }
    entry.data = data;
    entry.size = data.Length();
    entry.lastUse = Now();
    return true;
}

void CBaseCache::Clear()
{
    // Refunds come before the map is emptied, because the sizes are lost with the entries.
    for (const auto& [key, entry] : m_entries)
    {
        Refund(entry.size);
    }
    m_entries.clear();
    m_byteTotal = 0;
}

void CBaseCache::RemoveKeys(const std::uint32_t* keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // A key that is not present is skipped by Erase, so duplicates in the list do no harm.
        Erase(keys[i]);
    }
}

std::uint32_t CUpdateCache::Put(const klhelper::ByteArrayTuple& data)
{
    const std::uint32_t key = klhelper::Crc32c(data.Data(), data.Length());
    // The result is dropped on purpose of the interface: the key is returned even when the budget
    // refused the data.
    Replace(key, data);
    return key;
}

bool CUpdateCache::Get(std::uint32_t key, klhelper::ByteArrayTuple& data)
{
    CacheEntry* entry = Find(key);
    if (entry == nullptr)
    {
        return false;
    }
    entry->lastUse = Now();
    ++entry->useCount;
    data = entry->data;
    return true;
}

void CWindowCache::Store(std::uint32_t window, const CRect& rect, const CBitmapBuffer& bitmap)
{
    const CRect area = WindowArea(rect, bitmap);
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    // Rows are packed without the bitmap's stride padding; Restore relies on this when it steps
    // through the block by the stored width. A rectangle wholly outside the bitmap gives zero rows
    // and an entry without data, which Restore treats as nothing to draw.
    const std::size_t rowBytes = PixelBytes(area.Width(), bpp);
    const auto rows = static_cast<std::size_t>(area.Height());
    auto block = klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(rowBytes * rows));
    for (std::size_t k = 0; k < rows; ++k)
    {
        std::memcpy(
            block.Data() + k * rowBytes,
            bitmap.Row(static_cast<std::uint32_t>(area.top + k)) + PixelBytes(area.left, bpp),
            rowBytes);
    }
    const std::uint32_t useCount = Find(window) ? Find(window)->useCount : 0;
    if (!Replace(window, block))
    {
        return;
    }
    // Replace has just succeeded, so the entry exists and Find cannot return null.
    CacheEntry& entry = *Find(window);
    // The stored rectangle is what was really taken, in the partner's form.
    entry.rect =
        area.IsRectEmpty() ? CRect() : CRect(area.left, area.top, area.right, area.bottom - 1);
    entry.useCount = useCount + 1;
}

CRect CWindowCache::Restore(std::uint32_t window, const CRect& rect, CBitmapBuffer& bitmap)
{
    CacheEntry* entry = Find(window);
    if (entry == nullptr || entry->data.Empty())
    {
        return {};
    }
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    const CRect& stored = entry->rect;
    const CRect target = WindowArea(rect, bitmap);
    if (target.IsRectEmpty() || target.left != rect.left || target.top != rect.top)
    {
        // A target starting outside the bitmap would shift the picture.
        return {};
    }
    // The smallest of the requested, stored and visible widths wins: 200 asked, 150 stored and 180
    // visible gives 150 columns, and the rest of the target keeps its pixels.
    const std::int64_t width = std::min({rect.Width(), stored.Width(), target.Width()});
    // The requested and stored rectangles include their bottom row and need the extra 1; the
    // clipped target already excludes it.
    const std::int64_t rows = std::min({rect.Height() + 1, stored.Height() + 1, target.Height()});
    if (width <= 0 || rows <= 0)
    {
        return {};
    }
    // The source advances by the full stored row even when fewer bytes are copied; stepping by
    // copyBytes would slant a narrowed picture.
    const std::size_t storedRow = PixelBytes(stored.Width(), bpp);
    const std::size_t copyBytes = PixelBytes(width, bpp);
    for (std::int64_t k = 0; k < rows; ++k)
    {
        std::memcpy(
            bitmap.Row(static_cast<std::uint32_t>(target.top + k)) + PixelBytes(target.left, bpp),
            entry->data.Data() + static_cast<std::size_t>(k) * storedRow, copyBytes);
    }
    entry->lastUse = Now();
    ++entry->useCount;
    return CRect(target.left, target.top, static_cast<std::int32_t>(target.left + width),
                 static_cast<std::int32_t>(target.top + rows));
}

void CScrollCache::StoreLines(std::uint32_t window, const CRect& rect, const CBitmapBuffer& bitmap,
                              const std::uint8_t* flags, std::size_t flagCount)
{
    CacheEntry& entry = m_entries[static_cast<std::int32_t>(window)];
    entry.lastUse = Now();
    ++entry.useCount;
    // Lines of another width no longer fit the window, so they are dropped and their bytes
    // refunded. A changed position with the same width keeps them.
    if (rect.Width() != entry.rect.Width())
    {
        Refund(entry.size);
        entry.size = 0;
        entry.lines.clear();
        entry.rect = rect;
    }
    if (flags == nullptr)
    {
        // Without flags no row is left out, whatever count was passed.
        flagCount = 0;
    }
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    const std::int64_t height = bitmap.GetHeight();
    // Columns that lie in the bitmap; a line is stored from column left.
    const std::int64_t left = rect.left;
    const std::int64_t right = std::min<std::int64_t>(rect.right, bitmap.GetWidth());
    // A rectangle starting left of the bitmap stores nothing, but its rows still use up keys.
    const bool columnsUsable = left >= 0 && right > left;
    const std::size_t lineBytes = columnsUsable ? PixelBytes(right - left, bpp) : 0;

    // Every row that is not flagged takes the next key, also a row outside
    // the bitmap (stored as nothing), so that both ends count alike. Rows
    // beyond the bitmap and the flags are counted in one step.
    std::int64_t y = rect.top;
    const std::int64_t bottom = rect.bottom;
    while (y <= bottom)
    {
        const std::int64_t index = y - rect.top;
        const bool inBitmap = y >= 0 && y < height;
        if (!inBitmap && index >= static_cast<std::int64_t>(flagCount))
        {
            // From top -1000 to bottom 5 without flags, this adds 1000 to the counter and
            // continues at row 0. Below the bitmap it jumps past the bottom, so a huge rectangle
            // does not cost a pass per row. Rows covered by flags are walked singly, since flagged
            // ones must not be counted.
            const std::int64_t next = y < 0 ? std::min<std::int64_t>(bottom + 1, 0) : bottom + 1;
            m_lineCounter += static_cast<std::uint32_t>(next - y);
            y = next;
            continue;
        }
        if (index < static_cast<std::int64_t>(flagCount) && flags[index] != 0)
        {
            ++y;
            continue;
        }
        // Incremented before use: with the counter at 41, the next unflagged row gets key 42. When
        // the counter wraps, key 0 is used up but not stored.
        const std::uint32_t key = ++m_lineCounter;
        // Charge stands last because it takes bytes from the budget; ahead of the other tests it
        // would charge for rows that are not stored.
        if (inBitmap && key != 0 && columnsUsable && Charge(lineBytes))
        {
            auto& line = entry.lines[key];
            // The key can already hold a line, for instance after SetLineCounter moved the counter
            // back. Its bytes are given back, as the new line has been charged separately.
            if (!line.Empty())
            {
                Refund(line.Length());
                entry.size -= line.Length();
            }
            line = klhelper::ByteArrayTuple::Copy(
                bitmap.Row(static_cast<std::uint32_t>(y)) + PixelBytes(left, bpp),
                static_cast<std::uint32_t>(lineBytes));
            // The entry's size is the sum of its line lengths, which is what Erase and Clear
            // refund.
            entry.size += static_cast<std::uint32_t>(lineBytes);
        }
        ++y;
    }
}

void CScrollCache::RestoreLines(std::uint32_t window, const CRect& rect, CBitmapBuffer& bitmap,
                                const std::uint8_t* pairs, std::size_t length)
{
    // A restore for a window without lines creates nothing: the partner could
    // otherwise make entries without end.
    CacheEntry* found = Find(window);
    if (found == nullptr || found->lines.empty() || pairs == nullptr || length < 8)
    {
        return;
    }
    CacheEntry& entry = *found;
    const std::uint32_t bpp = bitmap.GetBitsPerPixel();
    const std::int64_t left = rect.left;
    const std::int64_t right = std::min<std::int64_t>(rect.right, bitmap.GetWidth());
    // Zero when the columns cannot be used, which makes the loop skip the copy for known lines
    // too.
    const std::size_t rowBytes = left >= 0 && right > left ? PixelBytes(right - left, bpp) : 0;
    // Pairs take 8 bytes, so a length of 20 yields two pairs and the last 4 bytes are ignored.
    for (std::size_t offset = 0; offset + 8 <= length; offset += 8)
    {
        const auto y = static_cast<std::int32_t>(klhelper::ReadLE32(pairs + offset));
        const std::uint32_t key = klhelper::ReadLE32(pairs + offset + 4);
        const auto it = entry.lines.find(key);
        if (it == entry.lines.end())
        {
            // An unknown key costs only its own row; the pairs after it are still restored.
            klhelper::Log(klhelper::LogFormat(L"not found scrolled line %1% (ypos=%2%)") % key % y,
                          klhelper::LogLevelError);
            continue;
        }
        if (y < 0 || static_cast<std::uint32_t>(y) >= bitmap.GetHeight() || rowBytes == 0)
        {
            continue;
        }
        // The shorter of the two lengths bounds the copy, so a line stored narrower than the
        // current row is not read past its end.
        std::memcpy(bitmap.Row(static_cast<std::uint32_t>(y)) + PixelBytes(left, bpp),
                    it->second.Data(), std::min<std::size_t>(rowBytes, it->second.Length()));
    }
}

void CTileCache::Put(std::uint32_t key, const CRect& rect, const klhelper::ByteArrayTuple& data)
{
    if (Replace(key, data))
    {
        CacheEntry& entry = *Find(key);
        // Kept for the size check in RestoreTile.
        entry.rect = rect;
        entry.useCount = 0;
    }
}

bool CTileCache::RestoreTile(std::uint32_t key, const CTile& tile, CBitmapBuffer& bitmap)
{
    const CacheEntry* entry = Find(key);
    if (entry == nullptr)
    {
        klhelper::Log(L"CTileCache::RestoreTile() crc not found!", klhelper::LogLevelError);
        return false;
    }
    // Only the size has to match, not the position, so a tile cached at one place can be drawn at
    // another.
    if (entry->rect.Width() != tile.GetRect().Width() ||
        entry->rect.Height() != tile.GetRect().Height())
    {
        klhelper::Log(L"CTileCache::RestoreTile() rect doesn't match!", klhelper::LogLevelError);
        return false;
    }
    tile.SetTileData(bitmap, entry->data);
    return true;
}

JpegHeaderCache::JpegHeaderCache(std::shared_ptr<CacheBudget> budget) : m_budget(std::move(budget))
{
}

// False covers three outcomes alike: stored now, refused by the budget, or empty input.
bool JpegHeaderCache::Put(std::uint32_t key, const std::uint8_t* data, std::uint32_t length)
{
    auto it = m_headers.find(key);
    if (it != m_headers.end())
    {
        if (it->second.Length() == length && data != nullptr &&
            std::memcmp(it->second.Data(), data, length) == 0)
        {
            return true;
        }
        // Same key but different bytes: the old header goes first, and if the new one is then
        // refused the key ends up unknown.
        if (m_budget)
        {
            m_budget->Release(it->second.Length());
        }
        m_headers.erase(it);
    }
    // Empty input is ruled out before Take, so nothing is charged for it.
    if (data == nullptr || length == 0 || (m_budget && !m_budget->Take(length)))
    {
        return false;
    }
    m_headers[key] = klhelper::ByteArrayTuple::Copy(data, length);
    return false;
}

std::uint32_t JpegHeaderCache::Add(const std::uint8_t* data, std::uint32_t length)
{
    const std::uint32_t key = klhelper::Crc32c(data, length);
    // A key of 0 could not be told apart from the answer for a header that was not cached yet.
    if (key == 0)
    {
        return 0;
    }
    // The first call with some bytes stores them and gives 0; a second call with the same bytes
    // gives their key, provided the budget accepted the first.
    return Put(key, data, length) ? key : 0;
}

klhelper::ByteArrayTuple JpegHeaderCache::Get(std::uint32_t key) const
{
    const auto it = m_headers.find(key);
    if (it == m_headers.end())
    {
        klhelper::Log(
            klhelper::LogFormat(L"JpegHeaderCache::Get(): headerCRC %1% not found!") % key,
            klhelper::LogLevelError);
        return {};
    }
    return it->second;
}

void JpegHeaderCache::Clear()
{
    for (const auto& [key, header] : m_headers)
    {
        if (m_budget)
        {
            // Released header by header before the map is cleared, as the other caches go on using
            // this budget.
            m_budget->Release(header.Length());
        }
    }
    m_headers.clear();
}

}  // namespace klshared
