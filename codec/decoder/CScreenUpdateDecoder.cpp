/*
 * Takes one update or cache command at a time, brings the partner's data into the caches and the
 * bitmap, and reports through the redraw callback what has changed. An update runs in a fixed
 * order: acknowledgement request, update cache, decoding by encoding number, redraw. A cache
 * command first settles the caching level that later updates depend on, then entry changes, then
 * stores and restores of window pixels. Between calls the state that matters is the palette header
 * left by encoding 7 for encoding 8, the time of the last flush and the drawn flag handed to the
 * callback.
 */
#include "codec/decoder/CScreenUpdateDecoder.h"

#include <algorithm>
#include <vector>

#include "codec/bitmap/BitmapHelper.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/formats/RunLengthFormats.h"
#include "codec/jpeg/CJPEGDecompressor.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/ScreenUpdateParameters.h"

namespace klshared
{
namespace
{

namespace P = ScreenParam;

constexpr std::uint8_t kTypeAcknowledgement = P::kAcknowledgementType;

constexpr std::uint32_t kMarker8 = 255;

std::uint32_t SystemClock()
{
    // The tick count is cut to 32 bits and so wraps after about 49.7 days. RedrawAfterUpdate copes
    // because it only compares unsigned differences.
    return static_cast<std::uint32_t>(klhelper::GetTickCount());
}

std::int32_t ExclusiveEdge(std::int32_t inclusive)
{
    // The largest value stays as it is, because adding one to it would overflow a signed integer.
    return inclusive == INT32_MAX ? INT32_MAX : inclusive + 1;
}

// The encodings whose decoding counts as drawing.
bool Draws(int encoding)
{
    // Encodings 14, 15, 16 and 19 go to the tile decoder as well, but leave m_drawn as it was.
    return (encoding >= 1 && encoding <= 2) || encoding == 4 || encoding == 5 ||
           (encoding >= 7 && encoding <= 13) || encoding == 20;
}

}  // namespace

// An empty clock is replaced by the system clock, since calling an empty std::function would throw
// at the first update.
CScreenUpdateDecoder::CScreenUpdateDecoder(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(SystemClock)),
      m_jpeg(std::make_unique<CJPEGDecompressor>(true))
{
}

// Defined here and not in the header, where CJPEGDecompressor is only declared: unique_ptr needs
// the complete type to delete it.
CScreenUpdateDecoder::~CScreenUpdateDecoder() = default;

// Null is accepted. Tile encodings then decode nothing, and flushes no longer depend on
// RowChanged.
void CScreenUpdateDecoder::SetTileArrayDecoder(std::shared_ptr<CTileArrayDecoder> decoder)
{
    m_tiles = std::move(decoder);
}

// Reads four little-endian 32-bit values in the order left, top, right, bottom. The wire rectangle
// (10, 20, 19, 29) becomes (10, 20, 20, 30), which is 10 wide and 10 high.
CRect CScreenUpdateDecoder::ReadWireRect(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    if (bytes.Length() != 16)
    {
        return {};
    }
    const auto value = [&](int i)
    { return static_cast<std::int32_t>(klhelper::ReadLE32(bytes.Data() + 4 * i)); };
    const CRect wire(value(0), value(1), value(2), value(3));
    // Tested before the edges are moved, because four zeros would otherwise turn into the
    // one-pixel rectangle (0, 0, 1, 1) and pass as a real area.
    if (wire.IsRectNull())
    {
        return {};
    }
    return CRect(wire.left, wire.top, ExclusiveEdge(wire.right), ExclusiveEdge(wire.bottom));
}

// Guards the decoders that write straight into the bitmap. An empty rectangle is refused too, so a
// command whose rectangle is absent or has the wrong length ends here with a log entry.
bool CScreenUpdateDecoder::RectInBitmap(const CRect& rect, const CBitmapBuffer& bitmap,
                                        int encoding) const
{
    // Palette headers and passes count bytes on a 4-bit bitmap.
    const bool bytes = (encoding == 7 || encoding == 8) && bitmap.GetBitsPerPixel() == 4;
    const CRect area = bytes ? UnitPlane::OfBitmap(bitmap).Rect() : bitmap.GetRect();
    if (!rect.IsRectEmpty() && area.Contains(rect))
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CScreenUpdateDecoder: rectangle (%1%, %2%, %3%, %4%) of "
                                      L"encoding %5% outside the bitmap") %
                      rect.left % rect.top % rect.right % rect.bottom % encoding,
                  klhelper::LogLevelError);
    return false;
}

CScreenUpdateDecoder::CommandPtr CScreenUpdateDecoder::Decode(const klhelper::BCommand& command,
                                                              const BitmapPtr& bitmap,
                                                              const RedrawCallback& redraw,
                                                              bool ownVideo)
{
    // A non-zero request makes the command an acknowledgement request and nothing else: its
    // encoding, data and rectangle are not looked at. A value of 0 counts as no request.
    const auto [hasAck, ack] = command.GetParamUInt(P::kAckRequest);
    if (hasAck != 0 && ack != 0)
    {
        return Acknowledge(command, ack, redraw);
    }
    m_ackRequested = false;

    const int encoding = command.GetParamUChar(P::kEncoding).second;
    const bool noRedraw = command.GetParamBool(P::kNoRedraw).second;
    CRect update = ReadWireRect(command, P::kRect);
    klhelper::ByteArrayTuple data = command.GetParam(P::kData);

    // Runs before the bitmap is looked at, so the update cache takes in new data even while there
    // is no bitmap to draw on. An unknown key ends the update here, without decoding or redraw.
    if (m_caches.IsCachingActive() && !TakeCachedData(command, data))
    {
        return nullptr;
    }

    if (bitmap)
    {
        if (DecodeByEncoding(encoding, command, data, *bitmap, redraw, noRedraw, ownVideo,
                             update) &&
            Draws(encoding))
        {
            m_drawn = true;
        }
    }

    // Reached even when nothing was decoded, so the flush timing goes on with an unknown encoding
    // or without a bitmap.
    RedrawAfterUpdate(update, bitmap, redraw, noRedraw);
    return nullptr;
}

CScreenUpdateDecoder::CommandPtr CScreenUpdateDecoder::Acknowledge(
    const klhelper::BCommand& command, std::uint32_t ack, const RedrawCallback& redraw)
{
    m_ackRequested = true;
    auto reply =
        std::make_shared<klhelper::BCommand>(kTypeAcknowledgement, P::kCommandClass, nullptr);
    reply->AddParamUInt(P::kAckValue, ack);
    const std::uint32_t stream = command.GetParamUInt(klhelper::BCommand::kParamStreamType).second;
    if (stream != 0)
    {
        reply->AddParamUInt(P::kAckStream, stream);
    }
    if (m_tiles && m_tiles->TakeLostFrames())
    {
        const std::uint8_t lost = 1;
        reply->AddParam(P::kAckLostFrames, &lost, 1);
    }
    // The flush passes the drawn flag as it stood before this request, and only then is the flag
    // set. Swapping the two would make the first flush claim a drawing that had not happened.
    if (redraw)
    {
        redraw(CRect(), true, m_drawn);
    }
    m_drawn = true;
    // Zero stands for no running window, so the next update only starts the time and the next
    // timed flush comes more than 500 ms after that update.
    m_lastFlush = 0;
    return reply;
}

// Data without a key is offered to the cache; data with a key is replaced by the cached entry,
// whatever the command itself carried. The separate test for empty data matters when the minimum
// entry size is 0.
bool CScreenUpdateDecoder::TakeCachedData(const klhelper::BCommand& command,
                                          klhelper::ByteArrayTuple& data)
{
    const auto [hasKey, key] = command.GetParamUInt(P::kCachedKey);
    const auto updateCache = m_caches.GetUpdateCache();
    if (hasKey == 0 && !command.HasParam(P::kDoNotCache) &&
        data.Length() >= updateCache->GetMinEntrySize() && !data.Empty())
    {
        updateCache->Put(data);
    }
    if (hasKey != 0 && !updateCache->Get(key, data))
    {
        klhelper::Log(
            klhelper::LogFormat(L"KLCmdUpdate_DataCached - not found in cache: %1%") % key,
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

// Does two independent things: a flush when the window has run out, then the rectangle of this
// update. As the flush comes first, this rectangle belongs to the next batch.
void CScreenUpdateDecoder::RedrawAfterUpdate(const CRect& update, const BitmapPtr& bitmap,
                                             const RedrawCallback& redraw, bool noRedraw)
{
    const std::uint32_t now = m_clock();
    if (m_lastFlush == 0)
    {
        m_lastFlush = now;
    }
    else if (now - m_lastFlush > kRedrawWindowMs && redraw && !noRedraw &&
             (!m_tiles || m_tiles->RowChanged()))
    {
        redraw(CRect(), true, m_drawn);
        m_lastFlush = now;
    }
    if (!noRedraw && redraw && bitmap)
    {
        const CRect visible = update.Intersect(bitmap->GetRect());
        if (!visible.IsRectEmpty())
        {
            redraw(visible, false, false);
        }
    }
}

// False means an unknown encoding, missing data or no tile decoder. A rectangle refused by
// RectInBitmap still returns true, since the encoding itself was handled.
bool CScreenUpdateDecoder::DecodeByEncoding(int encoding, const klhelper::BCommand& command,
                                            const klhelper::ByteArrayTuple& data,
                                            CBitmapBuffer& bitmap, const RedrawCallback& redraw,
                                            bool noRedraw, bool ownVideo, CRect& update)
{
    // The direct encodings work on this copy. Only the tile branch passes on update itself, so a
    // change made there reaches RedrawAfterUpdate.
    const CRect rect = update;
    const bool needsData = encoding == 1 || encoding == P::kRunLengths || encoding == P::kJpeg ||
                           encoding == 8 || encoding == P::kPaletteBitmap;
    if (needsData && data.Empty())
    {
        return false;
    }
    switch (encoding)
    {
        case 1:
        case P::kRunLengths:
            if (RectInBitmap(rect, bitmap, encoding))
            {
                DecodeRunLength32(bitmap, rect, data.Data(), data.Length(), encoding == 1);
            }
            return true;
        case 4:
        {
            // The copy takes the wire rectangle's right and bottom as excluded.
            const CRect destination(rect.left, rect.top, rect.right - 1, rect.bottom - 1);
            const CPoint source(
                static_cast<std::int32_t>(command.GetParamUInt(P::kSourceX).second),
                static_cast<std::int32_t>(command.GetParamUInt(P::kSourceY).second));
            // An empty rectangle is passed on as all zero; taking one off its edges would give (0,
            // 0, -1, -1).
            BitmapHelper::CopyRectangle(bitmap, source, rect.IsRectEmpty() ? CRect() : destination);
            return true;
        }
        case P::kJpeg:
            if (RectInBitmap(rect, bitmap, encoding))
            {
                m_jpeg->Read(bitmap, rect, data.Data(), data.Length(), false);
            }
            return true;
        case 7:
            // Only keeps the header for the passes of encoding 8 that follow, and draws nothing. A
            // header without a colour table leaves the previous table in force, while rectangle
            // and row step are replaced each time.
            m_paletteRect = rect;
            m_rowStep = command.GetParamUChar(P::kRowStep).second;
            if (command.HasParam(P::kColourTable))
            {
                m_palette = command.GetParam(P::kColourTable);
            }
            return true;
        case 8:
            DecodePalettePass(command, data, bitmap, redraw, noRedraw);
            return true;
        case P::kPaletteBitmap:
            if (RectInBitmap(rect, bitmap, encoding))
            {
                DecodePaletteBitmap(command, data, bitmap, rect);
            }
            return true;
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 19:
        case 20:
            if (!m_tiles)
            {
                return false;
            }
            m_tiles->DecodeTileEncoding(encoding, command, bitmap, update, ownVideo);
            return true;
        default:
            klhelper::Log(klhelper::LogFormat(L"unknown encoding %1%") % encoding,
                          klhelper::LogLevelInfo);
            return false;
    }
}

// Draws one pass into the rectangle of the last encoding 7 header; the pass's own rectangle plays
// no part in the decoding.
void CScreenUpdateDecoder::DecodePalettePass(const klhelper::BCommand& command,
                                             const klhelper::ByteArrayTuple& data,
                                             CBitmapBuffer& bitmap, const RedrawCallback& redraw,
                                             bool noRedraw)
{
    if (bitmap.GetBitsPerPixel() != 8 && bitmap.GetBitsPerPixel() != 4)
    {
        return;
    }
    // Checked at each pass and not when the header arrives, because the bitmap of this call may
    // differ in size or depth from the one in use then.
    if (!RectInBitmap(m_paletteRect, bitmap, 8))
    {
        return;
    }
    // The same parameter number is read from both commands but feeds different members: the pass
    // supplies the second member of the area, the header the row step.
    const UnitPlane plane = UnitPlane::OfBitmap(bitmap);
    // A row step of 0 would never reach the bottom; it is taken as 1.
    const DecodeArea area{m_paletteRect, command.GetParamUChar(P::kRowStep).second,
                          m_rowStep == 0 ? 1u : m_rowStep};
    const auto [hasMarker, marker] = command.GetParamUChar(P::kPassMarker);
    if (hasMarker != 0)
    {
        DecodeMarkerFormat(plane, area, data.Data(), data.Length(), 1, marker, nullptr);
    }
    else if (!m_palette.Empty())
    {
        // Entries are one byte each here, so the length of the table is also its number of
        // entries.
        const ColourTable table{m_palette.Data(), 1, m_palette.Length()};
        DecodeColour128(plane, area, data.Data(), data.Length(), &table);
    }
    else
    {
        // Without a marker and without a table from a header the data cannot be interpreted, so
        // there is no redraw either.
        return;
    }
    if (!noRedraw && redraw)
    {
        CRect shown = m_paletteRect;
        if (bitmap.GetBitsPerPixel() == 4)
        {
            // The rectangle counts bytes, the callback wants pixels. On a bitmap 9 pixels wide,
            // byte columns 3 to 5 (right excluded) become pixels 6 to 10, cut to 9 because the
            // last byte is only half used.
            shown.left = static_cast<std::int32_t>(std::int64_t{shown.left} * 2);
            shown.right = static_cast<std::int32_t>(
                std::min<std::int64_t>(std::int64_t{shown.right} * 2, bitmap.GetWidth()));
        }
        redraw(shown, false, false);
    }
}

void CScreenUpdateDecoder::DecodePaletteBitmap(const klhelper::BCommand& command,
                                               const klhelper::ByteArrayTuple& data,
                                               CBitmapBuffer& bitmap, const CRect& rect)
{
    const std::uint32_t depth = bitmap.GetBitsPerPixel();
    const UnitPlane plane = UnitPlane::OfBitmap(bitmap);
    const DecodeArea pixels{rect, 0, 1};
    if (depth == 4)
    {
        // Two pixels a byte: the bytes holding the rectangle's first and last pixel.
        const CRect bytes(rect.left / 2, rect.top, (rect.right - 1) / 2 + 1, rect.bottom);
        // Pixels 3 to 8 (right excluded) give bytes 1 to 4: pixel 3 lies in byte 1 and pixel 7 in
        // byte 3. The area covers whole bytes, so it takes in pixel 2 as well.
        DecodeMarkerFormat(plane, DecodeArea{bytes, 0, 1}, data.Data(), data.Length(), 1, kMarker8,
                           nullptr);
        return;
    }
    if (depth != 16 && depth != 32)
    {
        return;
    }
    const std::uint32_t entryBytes = depth / 8;
    std::vector<std::uint8_t> table;
    const klhelper::ByteArrayTuple raw = command.GetParam(P::kColourTable);
    // Only whole entries count: 10 bytes at 32 bits give 2 entries, and the last 2 bytes are
    // dropped.
    const std::uint32_t entries = raw.Length() / entryBytes;
    table.assign(raw.Data(), raw.Data() + std::size_t{entries} * entryBytes);
    if (depth == 32)
    {
        for (std::uint32_t i = 0; i < entries; ++i)
        {
            // The fourth byte of every 32-bit entry is set to 0xFF whatever the partner sent. This
            // is why the table is copied first instead of being used in place.
            table[4 * i + 3] = 0xFF;
        }
    }
    const ColourTable colours{table.data(), entryBytes, entries};
    // The size of the table selects the data format. Without entries the data holds pixel values
    // of full width; otherwise it refers to the table. With at most 254 entries the highest index
    // is 253, so the marker 255 cannot be mistaken for one. A larger table matches no branch and
    // draws nothing.
    if (entries == 0)
    {
        DecodeMarkerFormat(plane, pixels, data.Data(), data.Length(), entryBytes,
                           depth == 32 ? kMarker32 : kMarker16, nullptr);
    }
    else if (entries <= 128)
    {
        DecodeColour128(plane, pixels, data.Data(), data.Length(), &colours);
    }
    else if (entries <= 254)
    {
        DecodeMarkerFormat(plane, pixels, data.Data(), data.Length(), 1, kMarker8, &colours);
    }
}

CScreenUpdateDecoder::CommandPtr CScreenUpdateDecoder::ConfigureCaching(
    const klhelper::BCommand& command, const BitmapPtr& bitmap, const RedrawCallback& redraw)
{
    CommandPtr reply;
    const auto [hasVersion, version] = command.GetParamUInt(P::kCachingVersion);
    if (hasVersion != 0)
    {
        reply = AgreeCachingVersion(version);
    }
    // Applied before the window test, so removed keys and resets take effect even without a window
    // or a bitmap.
    ApplyCacheEntryChanges(command);
    const std::uint32_t window = command.GetParamUInt(P::kWindowId).second;
    if (window == 0 || !bitmap)
    {
        return reply;
    }
    ApplyWindowCaches(command, window, *bitmap, redraw);
    return reply;
}

CScreenUpdateDecoder::CommandPtr CScreenUpdateDecoder::AgreeCachingVersion(std::uint32_t version)
{
    const auto partner = static_cast<std::int32_t>(version);
    // The version is compared as a signed number, so 0xFFFFFFFF counts as -1 and turns caching
    // off. Version 1 gives level 1, version 5 gives level 2. The reply is built in either case.
    m_caches.SetCachingLevel(std::min(partner, 2));
    if (partner < 1)
    {
        klhelper::Log(L"Compress: Caching deactivated!", klhelper::LogLevelInfo);
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"Compress: Caching active, partners version is %1%, "
                                          L"own version is %2%") %
                          partner % CCacheManager::kOwnCachingVersion,
                      klhelper::LogLevelInfo);
    }
    auto reply =
        std::make_shared<klhelper::BCommand>(P::kCacheCommandType, P::kCommandClass, nullptr);
    reply->AddParamUInt(P::kCachingVersion, CCacheManager::kOwnCachingVersion);
    // A missing query counts as a single session. The budget announced to the partner is also the
    // one set on the own caches; 0 is neither sent nor set.
    const std::uint32_t budget = GetMaxCacheSize(m_severalSessions && m_severalSessions());
    if (budget != 0)
    {
        reply->AddParamUInt(P::kMaxCacheSize, budget);
        m_caches.SetBudget(budget);
    }
    return reply;
}

void CScreenUpdateDecoder::ApplyCacheEntryChanges(const klhelper::BCommand& command)
{
    const auto [hasMinimum, minimum] = command.GetParamUInt(P::kMinEntrySize);
    if (hasMinimum != 0)
    {
        m_caches.SetMinEntrySize(minimum);
    }
    const klhelper::ByteArrayTuple removed = command.GetParam(P::kRemoveKeys);
    const auto [hasType, type] = command.GetParamUInt(P::kCacheType);
    if (!removed.Empty() && hasType != 0)
    {
        // Keys are 4 bytes each and a remainder is ignored: 10 bytes hold 2 keys. Without a cache
        // type the list is skipped.
        std::vector<std::uint32_t> keys(removed.Length() / 4);
        for (std::size_t i = 0; i < keys.size(); ++i)
        {
            keys[i] = klhelper::ReadLE32(removed.Data() + 4 * i);
        }
        m_caches.RemoveKeys(type, keys.data(), keys.size());
    }
    if (command.GetParamBool(P::kResetCaches).second)
    {
        m_caches.ClearAll();
        // The counter is read only together with a reset, and set after ClearAll so that clearing
        // cannot undo it.
        const auto [hasCounter, counter] = command.GetParamUInt(P::kLineCounter);
        if (hasCounter != 0)
        {
            m_caches.GetScrollCache()->SetLineCounter(counter);
        }
    }
}

void CScreenUpdateDecoder::ApplyWindowCaches(const klhelper::BCommand& command,
                                             std::uint32_t window, CBitmapBuffer& bitmap,
                                             const RedrawCallback& redraw)
{
    // The window caches keep the partner's own convention of the rectangle.
    const CRect exclusive = ReadWireRect(command, P::kWindowRect);
    const CRect wire = exclusive.IsRectNull() ? CRect()
                                              : CRect(exclusive.left, exclusive.top,
                                                      exclusive.right - 1, exclusive.bottom - 1);
    const CRect shown = exclusive.Intersect(bitmap.GetRect());
    // Storing comes before restoring, so a command that asks for both saves the current pixels
    // before they are replaced.
    if (command.GetParamBool(P::kStoreWindow).second)
    {
        m_caches.GetWindowCache()->Store(window, wire, bitmap);
    }
    if (command.GetParamBool(P::kRestoreWindow).second)
    {
        m_caches.GetWindowCache()->Restore(window, wire, bitmap);
        if (redraw && !shown.IsRectEmpty())
        {
            redraw(shown, false, false);
        }
    }
    if (command.GetParamBool(P::kStoreLines).second)
    {
        const klhelper::ByteArrayTuple flags = command.GetParam(P::kLineFlags);
        m_caches.GetScrollCache()->StoreLines(window, wire, bitmap, flags.Data(), flags.Length());
    }
    const klhelper::ByteArrayTuple pairs = command.GetParam(P::kRestoreLines);
    if (pairs.Length() >= 8)
    {
        m_caches.GetScrollCache()->RestoreLines(window, wire, bitmap, pairs.Data(), pairs.Length());
        if (redraw && !shown.IsRectEmpty())
        {
            redraw(shown, false, false);
        }
    }
}

}  // namespace klshared
