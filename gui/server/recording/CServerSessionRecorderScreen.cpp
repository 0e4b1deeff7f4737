// The session recorder's copy of the screen: the partner's display
// parameters and updates applied to it, and the key frames and updates the
// recording is made of.
#include "gui/server/recording/CServerSessionRecorder.h"

#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"

#include "codec/recording/CTileArraySessionRecorder.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "codec/tiles/CTileArrayDecoder.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

#include "core/wire/session/RemoteScreenCommands.h"

#include "gui/widgets/backmonitor/IKLWidgetBackmonitor.h"

namespace klgui
{

namespace
{

using klhelper::BCommand;
using klshared::CBitmapBuffer;

namespace displayfields = klshared::remotescreen::display;
namespace ScreenParam = klshared::ScreenParam;
constexpr std::uint32_t kUpdateSendFlags = 136;
// Screen updates the recorder makes carry this in parameter 245.
constexpr std::uint32_t kOwnUpdateValue = 3;
constexpr int kUpdateQuality = 100;

// A blank bitmap with rows packed tightly, so that an image of the screen
// matches its size byte for byte. Null (logged) when it cannot be had.
std::shared_ptr<CBitmapBuffer> MakeBlankBitmap(std::uint32_t width, std::uint32_t height,
                                               std::uint32_t depth)
{
    try
    {
        const auto stride = static_cast<std::uint32_t>(CBitmapBuffer::RowBytes(width, depth));
        auto bitmap = std::make_shared<CBitmapBuffer>(width, height, depth, stride,
                                                      klshared::Dimensions{width, height},
                                                      CBitmapBuffer::ColorFormat::Default);
        std::memset(bitmap->GetData(), 0, bitmap->GetSize());
        return bitmap;
    }
    catch (const std::bad_alloc&)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no memory for a screen of "
                                          L"%1%x%2%x%3%") %
                          width % height % depth,
                      klhelper::LogLevelError);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no screen of %1%x%2%x%3%: "
                                          L"%4%") %
                          width % height % depth % error.what(),
                      klhelper::LogLevelError);
    }
    return nullptr;
}

}  // namespace

// --- The screen copy.

void CServerSessionRecorder::ReleaseBitmaps()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    m_decodedScreen.reset();
    m_displayBitmap.reset();
    m_screenDrawn = false;
}

void CServerSessionRecorder::ReleaseScreenBuffers()
{
    ReleaseBitmaps();
}

bool CServerSessionRecorder::ResizeDesktop(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t depth)
{
    // The depths the screen codec draws and encodes; anything else from the
    // screen side or the service describes no screen.
    const bool knownDepth = depth == 4 || depth == 8 || depth == 16 || depth == 32;
    if (width == 0 || height == 0 || !knownDepth ||
        !CBitmapBuffer::IsWithinScreenLimits(width, height, depth))
    {
        klhelper::Log(klhelper::LogFormat(L"CServerSessionRecorder: no screen of %1%x%2%x%3%") %
                          width % height % depth,
                      klhelper::LogLevelWarning);
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        ReleaseBitmaps();
        std::shared_ptr<CBitmapBuffer> decoded = MakeBlankBitmap(width, height, depth);
        std::shared_ptr<CBitmapBuffer> display =
            decoded ? MakeBlankBitmap(width, height, depth) : nullptr;
        if (!display)
        {
            return false;
        }
        m_decodedScreen = std::move(decoded);
        m_displayBitmap = std::move(display);
    }
    NotifyBackMonitorSize();
    return true;
}

void CServerSessionRecorder::RecordDisplayParameters(const BCommand& command)
{
    CSessionRecorder::RecordDisplayParameters(command);
    if (!LockSession())
    {
        return;
    }
    const std::uint32_t width = command.GetParamUInt(displayfields::kParamWidth).second;
    const std::uint32_t height = command.GetParamUInt(displayfields::kParamHeight).second;
    const std::uint32_t depth = command.GetParamUInt(displayfields::kParamColourDepth).second;
    const std::int32_t tileMode = command.GetParamInt(displayfields::kParamTileSize).second;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        m_screenStream = command.GetParamUInt(displayfields::kParamRemoteDesktopNumber).second;
    }
    if (!ResizeDesktop(width, height, tileMode > 0 ? 32 : depth))
    {
        return;
    }
    if (!IsStarting() && !IsRecording())
    {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (tileMode <= 0)
    {
        m_decoder->SetTileArrayDecoder(nullptr);
        m_tileReencoder.reset();
        return;
    }
    klshared::CCacheManager& caches = m_decoder->GetCacheManager();
    const auto tileSize = static_cast<std::uint32_t>(tileMode);
    m_decoder->SetTileArrayDecoder(klshared::CTileArrayDecoder::Create(
        tileSize, width, height, depth, caches.GetJpegHeaderCache(), caches.GetTileCache()));
    m_tileReencoder = klshared::CTileArraySessionRecorder::Create(tileSize, width, height, depth,
                                                                  caches.GetJpegHeaderCache());
    if (m_tileReencoder)
    {
        m_tileReencoder->SetQuality(
            static_cast<int>(command.GetParamUInt(displayfields::kParamQuality).second));
    }
}

void CServerSessionRecorder::RecordScreenUpdate(const BCommand& command)
{
    if (IsStarting() || IsRecording())
    {
        const std::shared_ptr<IKLWidgetBackmonitor> widget = GetBackMonitor(false);
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (m_decodedScreen)
        {
            const std::uint32_t stream = command.GetParamUInt(BCommand::kParamStreamType).second;
            const bool screenStream = m_screenStream != 0 && stream == m_screenStream;
            m_decoder->Decode(
                command, m_decodedScreen,
                [this, widget](const CRect& rect, bool flush, bool drawn)
                {
                    if (!rect.IsRectEmpty() || (flush && drawn))
                    {
                        m_screenDrawn = true;
                    }
                    if (widget && !rect.IsRectEmpty())
                    {
                        widget->InvalidateRect(rect, true, false);
                    }
                },
                screenStream);
        }
    }
    CSessionRecorder::RecordScreenUpdate(command);
}

void CServerSessionRecorder::RecordCacheSettings(const BCommand& command)
{
    if (IsStarting() || IsRecording())
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (m_decodedScreen)
        {
            m_decoder->ConfigureCaching(command, m_decodedScreen, {});
        }
    }
    CSessionRecorder::RecordCacheSettings(command);
}

bool CServerSessionRecorder::SerializeScreenUpdate(const BCommand& command,
                                                   klhelper::ByteArrayTuple& out)
{
    const auto cachedKey = command.GetParamUInt(ScreenParam::kCachedKey);
    if (cachedKey.first != 0)
    {
        klhelper::ByteArrayTuple data;
        bool found = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            found = m_decoder->GetCacheManager().GetUpdateCache()->Get(cachedKey.second, data);
        }
        if (!found)
        {
            klhelper::Log(L"KLCmdUpdate_DataCached - not found in cache!", klhelper::LogLevelError);
            return false;
        }
        BCommand copy(command);
        copy.RemoveParam(ScreenParam::kCachedKey);
        copy.AddParam(ScreenParam::kData, data.Data(), static_cast<std::int32_t>(data.Length()));
        out = copy.Serialize();
        return true;
    }
    if (command.GetParamUChar(ScreenParam::kEncoding).second == 13)
    {
        std::vector<BCommand> tiles;
        bool reencoded = false;
        {
            std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
            if (m_tileReencoder && m_decodedScreen)
            {
                m_tileReencoder->ReencodeTiles(command, *m_decodedScreen, tiles);
                reencoded = true;
            }
        }
        if (reencoded)
        {
            // Added here, one record each; nothing is left for the caller.
            for (const BCommand& tile : tiles)
            {
                AddSerializedCommand(tile, false);
            }
            out = klhelper::ByteArrayTuple();
            return true;
        }
    }
    out = command.Serialize();
    return true;
}

void CServerSessionRecorder::RecordTileCacheRestore(const BCommand& command)
{
    std::vector<BCommand> tiles;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        if (!m_decodedScreen || !m_tileReencoder)
        {
            return;
        }
        m_tileReencoder->ReencodeTiles(command, *m_decodedScreen, tiles);
    }
    for (const BCommand& tile : tiles)
    {
        AddSerializedCommand(tile, false);
    }
}

void CServerSessionRecorder::ResetTileReencoder()
{
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    if (m_tileReencoder)
    {
        m_tileReencoder->ForgetJpegHeaders();
    }
}

void CServerSessionRecorder::RecordRegionFromBuffer(std::int32_t left, std::int32_t top,
                                                    std::int32_t right, std::int32_t bottom)
{
    if (!LockSession())
    {
        klhelper::Log(L"ServerSessionRecorder: SCB is null!", klhelper::LogLevelError);
        return;
    }
    std::shared_ptr<CBitmapBuffer> screen;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        screen = m_decodedScreen;
    }
    if (!screen)
    {
        return;
    }
    const auto width = static_cast<std::int32_t>(screen->GetWidth());
    const CRect region(left, top, right < width ? right : width, bottom);
    if (region.Intersect(screen->GetRect()).IsRectEmpty())
    {
        klhelper::Log(
            L"ServerSessionRecorder: Create update failed during uncached data "
            L"serialization!",
            klhelper::LogLevelError);
        return;
    }
    CreateUpdateFromBuffer(screen, region.Intersect(screen->GetRect()), false);
}

bool CServerSessionRecorder::CanCreateKeyFrame()
{
    if (!IsRecording() && !IsStarting())
    {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
    return m_screenDrawn;
}

void CServerSessionRecorder::CreateKeyFrame()
{
    const std::shared_ptr<IRecordedSession> session = LockSession();
    if (!session)
    {
        return;
    }
    const RecordedScreenSize size = session->GetScreenSize();
    const CRect screen(0, 0, static_cast<std::int32_t>(size.width),
                       static_cast<std::int32_t>(size.height));
    KeyFrameReady();
    if (!screen.IsRectEmpty())
    {
        CreateUpdate(*session, screen, true);
    }
}

void CServerSessionRecorder::CreateUpdate(const IRecordedSession& session, const CRect& rect,
                                          bool keyFrame)
{
    std::shared_ptr<CBitmapBuffer> bitmap;
    bool tiles = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        bitmap = m_decodedScreen;
        tiles = static_cast<bool>(m_tileReencoder);
    }
    CRect area = rect;
    if (!bitmap)
    {
        if (!keyFrame)
        {
            return;
        }
        const RecordedScreenSize size = session.GetScreenSize();
        bitmap = MakeBlankBitmap(size.width, size.height, tiles ? 32 : size.bitsPerPixel);
        if (!bitmap)
        {
            return;
        }
        area = bitmap->GetRect();
    }
    CreateUpdateFromBuffer(bitmap, area, keyFrame);
}

void CServerSessionRecorder::CreateUpdateFromBuffer(const std::shared_ptr<CBitmapBuffer>& bitmap,
                                                    const CRect& rect, bool keyFrame)
{
    if (!bitmap)
    {
        klhelper::Log(L"CSessionRecorder::CreateUpdateFromBuffer(): Buffer is null.",
                      klhelper::LogLevelError);
        return;
    }
    std::vector<klshared::ScreenUpdate> updates;
    {
        std::lock_guard<std::recursive_mutex> lock(m_bitmapMutex);
        const std::uint32_t depth = bitmap->GetBitsPerPixel();
        if (depth > 15)
        {
            updates.push_back(klshared::EncodeScreenUpdate(*bitmap, rect, kUpdateQuality));
        }
        else if (depth == 4 || depth == 8)
        {
            updates = klshared::EncodePaletteScreenUpdates(*bitmap, rect, false, depth == 4);
        }
    }
    // Sent without the bitmap lock: the socket side takes the state lock.
    bool first = true;
    for (const klshared::ScreenUpdate& update : updates)
    {
        // Only the first part of a key frame opens a block; the passes of a
        // palette picture follow in the same block as partial updates, so
        // that the block still holds the whole picture.
        BCommand command(static_cast<std::uint8_t>(keyFrame && first ? 25 : 2), kOwnUpdateValue);
        klshared::WriteScreenUpdate(command, update);
        if (update.data && !update.data->Empty())
        {
            command.AddParam(ScreenParam::kData, update.data->Data(),
                             static_cast<std::int32_t>(update.data->Length()));
        }
        Send(command, kUpdateSendFlags, 0, nullptr, 0);
        first = false;
    }
}

}  // namespace klgui
