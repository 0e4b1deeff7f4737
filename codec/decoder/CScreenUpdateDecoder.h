#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "codec/cache/CCacheManager.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/system/CRect.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class CBitmapBuffer;
class CJPEGDecompressor;
class CTileArrayDecoder;

// Turns the screen commands a partner sends for one remote screen into the
// pixels of that screen's bitmap and tells the owner what to redraw: screen
// updates (command types 2 and 25) in every encoding, and the cache command
// (type 36). Owns the connection's caches and JPEG decompressor; the tile
// array decoder is the owner's, set when display parameters announce tiles.
//
// Everything from the partner is checked against the bitmap: rectangles of
// the direct encodings must lie in it, stores and restores are clipped to it,
// tiles beyond the grid are ignored; an update that fails a check draws
// nothing and is logged.
//
// Not locked: the owner calls it from one thread (the session's client
// thread or the recorder's). The redraw callback runs on that thread, must
// not call back into the decoder, and posts the drawing itself.
class CScreenUpdateDecoder
{
public:
    // (rectangle, flush, drawn): a non-empty rectangle (right and bottom
    // excluded) is to be redrawn; flush hands the collected ones over.
    using RedrawCallback = std::function<void(const CRect&, bool, bool)>;
    // Milliseconds of the monotonic clock.
    using Clock = std::function<std::uint32_t()>;
    using CommandPtr = std::shared_ptr<klhelper::BCommand>;
    using BitmapPtr = std::shared_ptr<CBitmapBuffer>;

    // Flushes of redraws are at least this far apart.
    static constexpr std::uint32_t kRedrawWindowMs = 500;

    explicit CScreenUpdateDecoder(Clock clock = Clock());
    ~CScreenUpdateDecoder();
    CScreenUpdateDecoder(const CScreenUpdateDecoder&) = delete;
    CScreenUpdateDecoder& operator=(const CScreenUpdateDecoder&) = delete;

    // A screen update; the reply (an acknowledgement) when the partner asked
    // for one, else null. The caller adds its routing and sends it.
    CommandPtr Decode(const klhelper::BCommand& command, const BitmapPtr& bitmap,
                      const RedrawCallback& redraw, bool ownVideo);
    // The cache command; the reply when it carries the partner's caching version.
    CommandPtr ConfigureCaching(const klhelper::BCommand& command, const BitmapPtr& bitmap,
                                const RedrawCallback& redraw);

    void SetTileArrayDecoder(std::shared_ptr<CTileArrayDecoder> decoder);
    const std::shared_ptr<CTileArrayDecoder>& GetTileArrayDecoder() const { return m_tiles; }
    CCacheManager& GetCacheManager() { return m_caches; }
    bool GetAckRequested() const { return m_ackRequested; }
    // Answers whether several screen sessions are open (the offered cache
    // budget is smaller then); none means one.
    void SetSeveralSessionsQuery(std::function<bool()> query)
    {
        m_severalSessions = std::move(query);
    }

    // The 16-byte inclusive rectangle of the wire in the form right and
    // bottom excluded; all zero (no rectangle) when absent or malformed.
    static CRect ReadWireRect(const klhelper::BCommand& command, std::uint8_t number);

private:
    // The steps of Decode: the acknowledgement a request asks for; the data
    // through the update cache (false when a cached key is unknown); the
    // redraws after an update.
    CommandPtr Acknowledge(const klhelper::BCommand& command, std::uint32_t ack,
                           const RedrawCallback& redraw);
    bool TakeCachedData(const klhelper::BCommand& command, klhelper::ByteArrayTuple& data);
    void RedrawAfterUpdate(const CRect& update, const BitmapPtr& bitmap,
                           const RedrawCallback& redraw, bool noRedraw);
    // The steps of ConfigureCaching: the level and the answer to the
    // partner's caching version; the entry size, removed keys and reset; the
    // window and scroll caches of one window.
    CommandPtr AgreeCachingVersion(std::uint32_t version);
    void ApplyCacheEntryChanges(const klhelper::BCommand& command);
    void ApplyWindowCaches(const klhelper::BCommand& command, std::uint32_t window,
                           CBitmapBuffer& bitmap, const RedrawCallback& redraw);
    bool DecodeByEncoding(int encoding, const klhelper::BCommand& command,
                          const klhelper::ByteArrayTuple& data, CBitmapBuffer& bitmap,
                          const RedrawCallback& redraw, bool noRedraw, bool ownVideo,
                          CRect& update);
    void DecodePaletteBitmap(const klhelper::BCommand& command,
                             const klhelper::ByteArrayTuple& data, CBitmapBuffer& bitmap,
                             const CRect& rect);
    void DecodePalettePass(const klhelper::BCommand& command, const klhelper::ByteArrayTuple& data,
                           CBitmapBuffer& bitmap, const RedrawCallback& redraw, bool noRedraw);
    bool RectInBitmap(const CRect& rect, const CBitmapBuffer& bitmap, int encoding) const;

    Clock m_clock;
    std::shared_ptr<CTileArrayDecoder> m_tiles;
    std::unique_ptr<CJPEGDecompressor> m_jpeg;
    CCacheManager m_caches;
    CRect m_paletteRect;
    klhelper::ByteArrayTuple m_palette;
    std::uint8_t m_rowStep = 0;
    std::uint32_t m_lastFlush = 0;
    bool m_drawn = false;
    bool m_ackRequested = false;
    std::function<bool()> m_severalSessions;
};

}  // namespace klshared
