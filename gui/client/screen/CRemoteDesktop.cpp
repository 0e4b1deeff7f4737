/*
 * Runs one remote screen on the viewing side: ReceivedCommand sorts the partner's commands into
 * display parameters, image data, keys and cursor updates. Display parameters must come first, as
 * they make the panel's bitmap and the decoder's tile grid; image data before them is dropped.
 * Image data is decoded into the panel's decode bitmap, and a reply from the decoder goes back to
 * the partner. Keys, monitor choice, resolution and view size travel the other way through the
 * session controller, which is held weakly, as are the tab and the panel. Fields shared between
 * threads sit in Impl under one mutex.
 */
#include "gui/client/screen/CRemoteDesktop.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <optional>

#include <boost/signals2/signal.hpp>

#include "app/dispatch/MainThreadDispatcher.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/keyboard/KeyCommandBridge.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "core/identity/Guid.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/RemoteCursor.h"
#include "gui/client/screen/RemoteScreenProbe.h"
#include "gui/client/window/tabs/ClientTabBase.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/partner/InfoCommandHandlerBase.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kDesktopPlaybackMode = 7;
// The length of this parameter tells an update with image data from one without; only the former
// is counted and probed.
constexpr std::uint8_t kParamUpdateData = 5;
constexpr std::uint32_t kResolutionChangeValue = 44;
constexpr int kScalingFollowsRemote = 2;

std::optional<std::uint32_t> PresentUInt(const BCommand& command, std::uint8_t number)
{
    // Keeps a sent 0 apart from a parameter that is missing: monitor 0 gives 0, no monitor gives
    // an empty result, and the caller then leaves its old value alone.
    const auto value = command.GetParamUInt(number);
    return value.first != 0 ? std::optional<std::uint32_t>(value.second) : std::nullopt;
}

}  // namespace

struct CRemoteDesktop::Impl
{
    // Kept outside the mutex below, so that a long decode does not block the getters.
    klshared::CScreenUpdateDecoder decoder;
    // The decoding thread's, as the decoder.
    const std::unique_ptr<RemoteScreenProbe> probe = RemoteScreenProbe::FromEnvironment();

    mutable std::mutex mutex;  // everything below
    std::uint32_t streamID = 0;
    // Stays -1 until display parameters name a number.
    std::int64_t number = -1;
    ParticipantIdentifier owner;
    std::int32_t monitorShown = 0;
    Point cursorPosition;
    std::uint32_t colorDepth = 0;
    std::vector<klshared::_devicemode> resolutions;
    double scalingFactor = 1.0;
    klshared::Dimensions logicalSize;
    klshared::Dimensions lastViewSize;
    klhelper::ByteArrayTuple palette;
    // Weak like the panel, so that the remote screen does not keep its window alive.
    std::weak_ptr<ClientTabBase> tab;
    std::weak_ptr<CRemoteDesktopPanel> panel;
    MainThreadPoster poster;
    DecodeStatistics statistics;
    std::chrono::steady_clock::time_point firstUpdate;
    std::atomic<bool> statisticsLogged{false};

    boost::signals2::signal<void(const klshared::Dimensions&, const klshared::Dimensions&)>
        logicalSizeChanged;
};

std::shared_ptr<CRemoteDesktop> CRemoteDesktop::Create(std::uint32_t streamID,
                                                       const ParticipantIdentifier& owner,
                                                       const std::weak_ptr<CClient>& controller)
{
    std::shared_ptr<CRemoteDesktop> desktop(new CRemoteDesktop(streamID, owner, controller));
    if (const auto alive = controller.lock())
    {
        // Done after construction because CreateKeyBridge calls weak_from_this, which gives an
        // empty pointer inside the constructor. If the controller is gone already, neither the key
        // bridge nor the cursor is made, which is why other methods test both for null.
        desktop->CreateKeyBridge(alive);
    }
    return desktop;
}

CRemoteDesktop::CRemoteDesktop(std::uint32_t streamID, const ParticipantIdentifier& owner,
                               const std::weak_ptr<CClient>& controller)
    : m_impl(std::make_unique<Impl>()),
      m_identifier(klhelper::CreateGuidString(klhelper::GuidFormatBraces)),
      m_controller(controller)
{
    m_impl->streamID = streamID;
    m_impl->owner = owner;
}

CRemoteDesktop::~CRemoteDesktop() = default;

void CRemoteDesktop::CreateKeyBridge(const std::shared_ptr<CClient>& controller)
{
    const std::weak_ptr<CClient> weakController = controller;
    // The partner's system is asked for at each call of this function, not once here, since the
    // partner information may arrive later; until then the answer is empty.
    m_keyBridge = klshared::KeyCommandBridge::Create(
        [weakController]() -> std::optional<std::uint32_t>
        {
            const auto alive = weakController.lock();
            const auto information = alive ? alive->GetPartnerInformation() : nullptr;
            if (!information)
            {
                return std::nullopt;
            }
            return static_cast<std::uint32_t>(information->GetOS());
        },
        controller->GetKeyCommandAccess());
    // Bound weakly: the bridge lives as long as this remote screen, but the
    // window may still hold its keyboard when the screen goes.
    const std::weak_ptr<CRemoteDesktop> weak = weak_from_this();
    m_keyBridge->SetSendKeySlot(
        [weak](const BCommand& command, std::int64_t windowNumber)
        {
            if (const auto self = weak.lock())
            {
                self->SendKeyCommand(command, windowNumber);
            }
        });
    m_keyBridge->SetInputAllowedCallback(
        [weak]
        {
            // Once the screen is gone the answer is no, so a bridge call that comes late lets no
            // input through.
            const auto self = weak.lock();
            return self && self->IsInputAllowed();
        });
    m_cursor = std::make_shared<RemoteCursor>();
}

void CRemoteDesktop::ReceivedCommand(const std::shared_ptr<BCommand>& command)
{
    if (!command)
    {
        return;
    }
    switch (command->GetCommandType())
    {
        case 1:
        case 26:
            ReceivedDisplayParameters(*command);
            break;
        case 2:
        // Updates (2, 25) and cache settings (36) share one method, so that both pass the same
        // checks for a panel and a bitmap and have their replies sent the same way.
        case 25:
            ReceivedScreenData(*command, false);
            break;
        case 36:
            ReceivedScreenData(*command, true);
            break;
        case 8:
            ReceivedKeyCommand(*command);
            break;
        case 12:
            ReceivedCursorUpdate(command);
            break;
        default:
            break;
    }
}

// The display parameters of the partner's screen as one command carries them.
struct CRemoteDesktop::DisplayParameters
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    // Empty when the command names no monitor; the one stored before then stays.
    std::optional<std::uint32_t> monitor;
    std::uint32_t quality = 0;
    klhelper::ByteArrayTuple palette;
    bool singleWindow = false;
    std::vector<klshared::_devicemode> resolutions;
    Point cursor;
    std::uint32_t monitors = 0;
    std::int32_t tileSize = 0;
    // The partner's resolution before its scaling; the bitmap's size when
    // the command names none.
    std::uint32_t logicalWidth = 0;
    std::uint32_t logicalHeight = 0;
    double scaling = 1.0;
};

CRemoteDesktop::DisplayParameters CRemoteDesktop::ReadDisplayParameters(const BCommand& command)
{
    namespace field = klshared::remotescreen::display;
    // Only reads the command and changes nothing in the screen, so TakeDisplayParameters can still
    // refuse the result.
    DisplayParameters display;
    display.width = command.GetParamUInt(field::kParamWidth).second;
    display.height = command.GetParamUInt(field::kParamHeight).second;
    display.depth = command.GetParamUInt(field::kParamColourDepth).second;
    display.monitor = PresentUInt(command, field::kParamShownMonitor);
    display.quality = command.GetParamUInt(field::kParamQuality).second;
    const klhelper::ByteArrayTuple paletteParam = command.GetParam(field::kParamPalette);
    // Copied, because Impl keeps the palette after the command has gone.
    display.palette = paletteParam.Length() != 0 ? klhelper::ByteArrayTuple::Copy(
                                                       paletteParam.Data(), paletteParam.Length())
                                                 : klhelper::ByteArrayTuple();
    display.singleWindow = command.GetParamBool(field::kParamSingleWindow).second;
    const std::wstring modes = command.GetParamString(field::kParamResolutions).second;
    if (!display.singleWindow && !modes.empty())
    {
        // A list that cannot be parsed costs only the list: it stays empty and the other
        // parameters still count. For a single window the list is not read at all.
        try
        {
            display.resolutions = *klshared::CMonitorInfo::ParseDisplayModes(modes);
        }
        catch (const std::exception& error)
        {
            klhelper::Log(klhelper::LogFormat(L"RemoteDesktop: the partner's resolution list is "
                                              L"unreadable: %1%") %
                              error.what(),
                          klhelper::LogLevelWarning);
        }
    }
    // The origin travels unsigned, and the cast brings negative coordinates back: 4294966296
    // becomes -1000.
    display.cursor =
        Point{static_cast<std::int32_t>(command.GetParamUInt(field::kParamOriginX).second),
              static_cast<std::int32_t>(command.GetParamUInt(field::kParamOriginY).second)};
    display.monitors = command.GetParamUInt(field::kParamMonitorCount).second;
    display.tileSize =
        static_cast<std::int32_t>(command.GetParamUInt(field::kParamTileSize).second);
    const std::uint32_t logicalWidth = command.GetParamUInt(field::kParamLogicalWidth).second;
    const std::uint32_t logicalHeight = command.GetParamUInt(field::kParamLogicalHeight).second;
    display.logicalWidth = logicalWidth != 0 ? logicalWidth : display.width;
    display.logicalHeight = logicalHeight != 0 ? logicalHeight : display.height;
    // A bitmap 1080 high for a screen 2160 high gives 0.5. Without a logical height the bitmap's
    // own is used and the result is 1.0; the test keeps a height of 0 from dividing by zero.
    display.scaling = display.logicalHeight != 0 ? static_cast<double>(display.height) /
                                                       static_cast<double>(display.logicalHeight)
                                                 : 1.0;
    return display;
}

void CRemoteDesktop::ApplyDisplayParameters(DisplayParameters& display)
{
    // The size announced to the slots is the partner's resolution before scaling, not the
    // bitmap's.
    const klshared::Dimensions newSize{display.logicalWidth, display.logicalHeight};
    klshared::Dimensions oldSize;
    {
        // The fields change under one lock, but each getter locks for itself, so two getter calls
        // in a row may see values from different commands.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->colorDepth = display.depth;
        if (display.monitor)
        {
            m_impl->monitorShown = static_cast<std::int32_t>(*display.monitor);
        }
        m_impl->palette = display.palette;
        m_impl->resolutions = std::move(display.resolutions);
        m_impl->cursorPosition = display.cursor;
        m_impl->scalingFactor = display.scaling;
        // Read before it is overwritten, since the signal below passes both sizes.
        oldSize = m_impl->logicalSize;
        m_impl->logicalSize = newSize;
    }
    if (m_cursor)
    {
        m_cursor->SetPalette(display.palette);
        m_cursor->SetScreenOrigin(RemoteCursor::Position{display.cursor.x, display.cursor.y});
        m_cursor->SetScale(display.scaling);
    }
    // Raised after Impl's mutex is released, because a slot may call GetLogicalSize, which takes
    // it. The panel's buffer mutex is still held by TakeDisplayParameters, so a slot must not wait
    // for the main thread, which draws under that mutex. It is raised even when the size stays the
    // same.
    m_impl->logicalSizeChanged(oldSize, newSize);
    // The window sizes itself to the new bitmap and the partner's real
    // resolution, both known now.
    if (const auto shownIn = GetClientTab())
    {
        shownIn->UpdateRemoteDesktopSize();
    }
}

void CRemoteDesktop::ReceivedDisplayParameters(const BCommand& command)
{
    const auto controller = m_controller.lock();
    const auto panel = GetPanel();
    const auto tab = GetClientTab();
    ClientTabRemoteDesktopLink* const link = tab ? tab->GetRemoteDesktopLink() : nullptr;
    // All three are needed: the session, the panel that gets the bitmap and the link that shows
    // the tab. Without one of them the command is dropped.
    if (!controller || !panel || !link)
    {
        return;
    }
    // Takes and releases the panel's mutex inside; on false the tab is neither refreshed nor
    // shown.
    if (!TakeDisplayParameters(command, *panel))
    {
        return;
    }
    // The tab is shown without the panel's mutex: showing it waits for the
    // main thread, which draws the panel's bitmap under that mutex.
    if (tab->IsReady())
    {
        tab->Refresh();
    }
    else
    {
        link->TakeTab();
    }
    if (!link->IsActive())
    {
        link->Activate();
    }
}

bool CRemoteDesktop::TakeDisplayParameters(const BCommand& command, CRemoteDesktopPanel& panel)
{
    // Held from here to the end, so that drawing on the main thread never meets the new bitmap
    // with the old sizes. It is recursive, so the panel's own methods can lock it again below.
    std::lock_guard<std::recursive_mutex> panelLock(panel.GetBufferMutex());

    DisplayParameters display = ReadDisplayParameters(command);
    klhelper::Log(klhelper::LogFormat(L"Server display is %1%x%2%x%3%, quali=%4%, "
                                      L"monitors=%5%/%6%, sw=%7%, tilsize=%8%, scaling=%9%") %
                      display.width % display.height % display.depth % display.quality %
                      (display.monitor ? static_cast<std::int64_t>(*display.monitor) : -1) %
                      display.monitors % display.singleWindow % display.tileSize % display.scaling,
                  klhelper::LogLevelInfo);

    // The tile grid is checked before anything changes: parameters whose
    // grid the tile index cannot address leave the screen as it was.
    std::shared_ptr<klshared::CTileArrayDecoder> tiles;
    // Tile size 0 means no grid, and tiles stays null.
    if (display.tileSize > 0)
    {
        klshared::CCacheManager& caches = m_impl->decoder.GetCacheManager();
        tiles = klshared::CTileArrayDecoder::Create(
            static_cast<std::uint32_t>(display.tileSize), display.width, display.height,
            display.depth, caches.GetJpegHeaderCache(), caches.GetTileCache());
        if (!tiles)
        {
            klhelper::Log(klhelper::LogFormat(L"RemoteDesktop: display parameters %1%x%2% with "
                                              L"tile size %3% dropped") %
                              display.width % display.height % display.tileSize,
                          klhelper::LogLevelWarning);
            return false;
        }
    }

    // Parameters whose bitmap cannot exist change nothing either (logged by
    // the panel): the screen keeps its bitmap and decoder.
    if (!panel.MakeNewBitmap(display.width, display.height,
                             display.tileSize > 0 ? 32 : display.depth, display.palette))
    {
        return false;
    }
    // Changed only after both checks have passed. A null grid is handed over as well, so that the
    // one from earlier parameters does not stay in use.
    m_impl->decoder.SetTileArrayDecoder(tiles);
    ApplyDisplayParameters(display);

    namespace field = klshared::remotescreen::display;
    // A missing number leaves the earlier one in place, while a sent 0 is stored and keeps
    // ReceivedScreenData from taking a stream for its own.
    if (const std::optional<std::uint32_t> number =
            PresentUInt(command, field::kParamRemoteDesktopNumber))
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->number = *number;
    }
    return true;
}

void CRemoteDesktop::ReceivedScreenData(const BCommand& command, bool cacheSettings)
{
    const auto panel = GetPanel();
    if (!panel)
    {
        return;
    }
    std::shared_ptr<BCommand> reply;
    {
        // The decode bitmap is this thread's own: only it writes and
        // replaces it, so decoding holds no lock; each rectangle reaches the
        // display bitmap under the panel's mutex (Redraw).
        const auto bitmap = panel->GetDecodeBuffer();
        if (!bitmap)
        {
            klhelper::Log(
                L"Received_Update() before Received_DisplayParams(). Update not "
                L"processed.",
                klhelper::LogLevelWarning);
            return;
        }
        const std::int64_t number = GetRemoteDesktopNumber();
        const auto stream = command.GetParamUInt(klhelper::BCommand::kParamStreamType);
        // True only when the command names a stream and it equals this screen's number. With
        // number 3, stream 3 gives true, while stream 4 or no stream gives false; the starting
        // value -1 equals no unsigned stream value.
        const bool ownStream = number != 0 && stream.first != 0 && number == stream.second;
        // The callback holds a plain pointer, which stays valid during decoding because the local
        // shared pointer keeps the panel alive.
        CRemoteDesktopPanel* const target = panel.get();
        const klshared::CScreenUpdateDecoder::RedrawCallback redraw =
            [target](const CRect& rect, bool flush, bool drawn)
        { target->Redraw(rect, flush, drawn); };
        if (cacheSettings)
        {
            reply = m_impl->decoder.ConfigureCaching(command, bitmap, redraw);
        }
        else
        {
            const auto started = std::chrono::steady_clock::now();
            reply = m_impl->decoder.Decode(command, bitmap, redraw, ownStream);
            // Called directly after Decode, so that the time measured covers the decoding and not
            // the probe or the reply.
            CountDecodedUpdate(command, started);
            if (m_impl->probe && command.GetParam(kParamUpdateData).length != 0)
            {
                m_impl->probe->Look(*bitmap, std::chrono::steady_clock::now());
            }
        }
    }
    // Sent after the block has ended, when this thread no longer holds the decode bitmap. Not
    // every command yields a reply.
    if (reply)
    {
        SendToPartner(*reply);
    }
}

void CRemoteDesktop::CountDecodedUpdate(const BCommand& command,
                                        std::chrono::steady_clock::time_point started)
{
    const std::uint32_t length = command.GetParam(kParamUpdateData).length;
    if (length == 0)
    {
        return;  // acknowledgement requests and flushes carry no image
    }
    // Read before the lock is taken, so that waiting for the mutex does not count as decoding
    // time.
    const auto finished = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    DecodeStatistics& statistics = m_impl->statistics;
    // The start of the first counted update opens the receiving span.
    if (statistics.updates == 0)
    {
        m_impl->firstUpdate = started;
    }
    ++statistics.updates;
    statistics.bytes += length;
    // This adds up the decoding times alone, while receivingSeconds runs from the first update to
    // the latest and includes the pauses between them.
    statistics.decodeSeconds += std::chrono::duration<double>(finished - started).count();
    statistics.receivingSeconds =
        std::chrono::duration<double>(finished - m_impl->firstUpdate).count();
}

double CRemoteDesktop::DecodeStatistics::DecodedPerSecond() const
{
    // Three updates of 0.01 s each give 3 / 0.03 = 100 a second. Before the first update the sum
    // is 0, and the test returns 0 instead of dividing.
    return decodeSeconds > 0 ? static_cast<double>(updates) / decodeSeconds : 0.0;
}

double CRemoteDesktop::DecodeStatistics::ReceivedPerSecond() const
{
    // The same three updates spread over 2 s give 1.5 a second.
    return receivingSeconds > 0 ? static_cast<double>(updates) / receivingSeconds : 0.0;
}

CRemoteDesktop::DecodeStatistics CRemoteDesktop::GetDecodeStatistics() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // Returned as a copy made under the mutex, so that the counts and times belong together.
    return m_impl->statistics;
}

void CRemoteDesktop::LogDecodeStatistics()
{
    // The exchange returns the old value, so the first caller gets false and logs, and later
    // callers on any thread leave here.
    if (m_impl->statisticsLogged.exchange(true))
    {
        return;
    }
    const DecodeStatistics statistics = GetDecodeStatistics();
    // The casts drop the fraction, so a rate of 1.5 is logged as 1.
    klhelper::Log(klhelper::LogFormat(L"Remote screen %1%: decoded updates=%2% bytes=%3% "
                                      L"decoded updates/s=%4% received updates/s=%5%") %
                      m_identifier % statistics.updates % statistics.bytes %
                      static_cast<std::uint64_t>(statistics.DecodedPerSecond()) %
                      static_cast<std::uint64_t>(statistics.ReceivedPerSecond()),
                  klhelper::LogLevelInfo);
}

void CRemoteDesktop::SendToPartner(BCommand& command)
{
    const auto controller = m_controller.lock();
    if (!controller)
    {
        return;
    }
    // Changes the caller's command. Routing and target are removed before they are added, so that
    // each is present once and replaces what the decoder may have put there.
    command.RemoveParam(klhelper::BCommand::kParamRouting);
    command.AddParamUInt(klhelper::BCommand::kParamRouting, 1);
    command.RemoveParam(klhelper::BCommand::kParamTargetParticipant);
    command.AddParam(
        klhelper::BCommand::kParamTargetParticipant,
        klhelper::SerializeParticipantIdentifier(controller->GetParticipantIdentifier()));
    controller->SendCommand(command);
}

void CRemoteDesktop::ReceivedKeyCommand(const BCommand& command)
{
    const auto controller = m_controller.lock();
    // The bridge is missing when the controller was already gone at creation, so both are tested.
    if (!m_keyBridge || !controller)
    {
        return;
    }
    const auto connectParam = controller->GetConnectParam();
    klshared::KeyCommandOrigin origin;
    origin.sender = klhelper::DeserializeParticipantIdentifier(
        command.GetParam(klhelper::BCommand::kParamParticipant));
    // Tells the bridge whether the keys come from a recording; missing connect parameters count as
    // a live session.
    origin.fromPlayback = connectParam && connectParam->GetConnectionMode() == kDesktopPlaybackMode;
    m_keyBridge->ProcessKeyCommand(command, origin);
}

void CRemoteDesktop::ReceivedCursorUpdate(const std::shared_ptr<BCommand>& command)
{
    MainThreadPoster poster;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Copied so that it can be called without the mutex: a poster that runs the work at once
        // would otherwise block in GetPanel, which locks the same mutex.
        poster = m_impl->poster;
    }
    const std::shared_ptr<CRemoteDesktop> self = shared_from_this();
    // Holds the screen and the command strongly, so that both are still there when the main thread
    // gets to the work.
    std::function<void()> work = [self, command]
    {
        if (self->m_cursor)
        {
            // The cursor takes in the new command before the panel is handed it below, so the
            // panel gets the updated state.
            self->m_cursor->Received_Cursor(*command);
        }
        if (const auto panel = self->GetPanel())
        {
            panel->SetCursor(self->m_cursor);
        }
    };
    if (poster)
    {
        poster(std::move(work));
    }
    else
    {
        // Without a poster of its own the screen uses the process-wide dispatcher.
        MainThreadDispatcher::GetInstance()->Post(work);
    }
}

void CRemoteDesktop::SendKeyCommand(const BCommand& command, std::int64_t windowNumber)
{
    const auto controller = m_controller.lock();
    const auto tab = GetClientTab();
    // The window number must match the tab's current one, so that keys caught by a window that no
    // longer shows this screen are not sent to the partner.
    if (!controller || !tab || tab->GetWindowNumber() != windowNumber || !IsInputAllowed())
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteDesktop: key command not sent (session %1%, "
                                          L"tab %2%, window %3% of %4%, input allowed %5%)") %
                          (controller != nullptr) % (tab != nullptr) % windowNumber %
                          (tab ? tab->GetWindowNumber() : 0) % IsInputAllowed(),
                      klhelper::LogLevelVerbose);
        return;
    }
    // The command is const and belongs to the caller, so the target participant is set in a copy.
    BCommand addressed(command);
    addressed.RemoveParam(klhelper::BCommand::kParamTargetParticipant);
    addressed.AddParam(
        klhelper::BCommand::kParamTargetParticipant,
        klhelper::SerializeParticipantIdentifier(controller->GetParticipantIdentifier()));
    controller->SendCommand(addressed);
}

bool CRemoteDesktop::IsInputAllowed() const
{
    const auto controller = m_controller.lock();
    // A session that has gone counts as input not allowed.
    return controller && controller->IsInputAllowed();
}

klshared::CScreenUpdateDecoder& CRemoteDesktop::GetScreenUpdateDecoder()
{
    return m_impl->decoder;
}

std::uint32_t CRemoteDesktop::GetStreamID() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->streamID;
}

void CRemoteDesktop::SetStreamID(std::uint32_t streamID)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->streamID = streamID;
}

std::int64_t CRemoteDesktop::GetRemoteDesktopNumber() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->number;
}

ParticipantIdentifier CRemoteDesktop::GetOwner() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->owner;
}

void CRemoteDesktop::SetOwner(const ParticipantIdentifier& owner)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->owner = owner;
}

std::int32_t CRemoteDesktop::GetRemoteDesktopId() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // This is the monitor shown, last set by display parameters or SetSelectedMonitor; the number
    // the partner gives the screen comes from GetRemoteDesktopNumber.
    return m_impl->monitorShown;
}

std::uint32_t CRemoteDesktop::GetColorDepth() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->colorDepth;
}

CRemoteDesktop::Point CRemoteDesktop::GetCursorPosition() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->cursorPosition;
}

double CRemoteDesktop::GetScalingFactor() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->scalingFactor;
}

klshared::Dimensions CRemoteDesktop::GetLogicalSize() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->logicalSize;
}

boost::signals2::connection CRemoteDesktop::ConnectLogicalSizeChanged(const SizeSlot& slot)
{
    const klshared::Dimensions now = GetLogicalSize();
    // The slot gets the current size at once, as both old and new, on the caller's thread, so a
    // subscriber needs no separate read for its first value. The mutex is free by then, and the
    // slot may call the getters.
    slot(now, now);
    return m_impl->logicalSizeChanged.connect(slot);
}

klhelper::ByteArrayTuple CRemoteDesktop::GetPalette() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->palette;
}

std::vector<klshared::_devicemode> CRemoteDesktop::GetAvailableResolutions() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->resolutions;
}

void CRemoteDesktop::SetClientTab(const std::weak_ptr<ClientTabBase>& tab)
{
    const auto alive = tab.lock();
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->tab = tab;
    // The panel is looked up here once, so a tab set before it has a panel leaves this empty until
    // it is set again. An expired tab clears both fields.
    m_impl->panel = alive ? alive->GetRemoteDesktopPanel() : nullptr;
}

std::shared_ptr<ClientTabBase> CRemoteDesktop::GetClientTab() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->tab.lock();
}

std::shared_ptr<CRemoteDesktopPanel> CRemoteDesktop::GetPanel() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->panel.lock();
}

klshared::Dimensions CRemoteDesktop::GetRemoteScreenSize() const
{
    const auto panel = GetPanel();
    const auto bitmap = panel ? panel->GetBitmapBuffer() : nullptr;
    // The size of the bitmap as received, which differs from GetLogicalSize when the partner
    // scales its picture; 0 by 0 without a panel or bitmap.
    return bitmap ? bitmap->GetDimensions() : klshared::Dimensions{};
}

bool CRemoteDesktop::SetSelectedMonitor(std::int32_t monitor)
{
    namespace request = klshared::remotescreen::selectmonitor;
    const auto controller = m_controller.lock();
    if (!controller)
    {
        return false;
    }
    const std::int32_t count = controller->countOfMonitors().Get();
    // With three monitors, -1, 0, 1 and 2 pass and 3 is refused; with one monitor there is nothing
    // to choose and every value is refused.
    if (count == 1 || monitor < -1 || monitor >= count)
    {
        return false;
    }
    std::uint32_t streamID = 0;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Stored before the partner answers, so GetRemoteDesktopId gives the choice at once; the
        // next display parameters that name a monitor replace it.
        m_impl->monitorShown = monitor;
        streamID = m_impl->streamID;
    }
    BCommand select(request::kType, controller->GetParticipantIdentifier());
    // The cast sends -1 as 4294967295.
    select.AddParamUInt(request::kParamMonitor, static_cast<std::uint32_t>(monitor));
    select.AddParamUInt(request::kParamStreamId, streamID);
    // Sent after the mutex is released, so that sending cannot block the getters.
    controller->SendCommand(select);
    return true;
}

void CRemoteDesktop::ChangeRemoteScreenResolution(const klshared::_devicemode& entry)
{
    namespace request = klshared::remotescreen::changeresolution;
    const auto controller = m_controller.lock();
    if (!controller)
    {
        return;
    }
    // The session value is set before the request goes out. A missing socket skips only this step,
    // and the request is still sent.
    if (const auto socket = controller->GetPseudoSocket())
    {
        socket->SetSessionValue(kResolutionChangeValue, 1);
    }
    BCommand change(request::kType, controller->GetParticipantIdentifier());
    change.AddParamUInt(request::kParamWidth, static_cast<std::uint32_t>(entry.width));
    change.AddParamUInt(request::kParamHeight, static_cast<std::uint32_t>(entry.height));
    change.AddParamUInt(request::kParamBitsPerPixel,
                        static_cast<std::uint32_t>(entry.bitsPerPixel));
    change.AddParamUInt(request::kParamFrequency, static_cast<std::uint32_t>(entry.frequency));
    // The change is meant for the monitor shown now, so a choice made with SetSelectedMonitor just
    // before already counts.
    change.AddParamUInt(request::kParamMonitor, static_cast<std::uint32_t>(GetRemoteDesktopId()));
    controller->SendCommand(change);
}

void CRemoteDesktop::PanelScalingChanged(std::int32_t viewWidth, std::int32_t viewHeight)
{
    namespace request = klshared::remotescreen::viewsize;
    const auto controller = m_controller.lock();
    const auto panel = GetPanel();
    const auto tab = GetClientTab();
    ClientTabRemoteDesktopLink* const link = tab ? tab->GetRemoteDesktopLink() : nullptr;
    const auto connectParam = controller ? controller->GetConnectParam() : nullptr;
    const std::uint32_t streamID = GetStreamID();
    // Nothing is sent for a playback, before the partner or the stream is known, while the panel
    // is not ready, or while the link is active. These returns leave lastViewSize alone, so a
    // later call still compares with the last size recorded for sending.
    if (!controller || !connectParam || connectParam->GetConnectionMode() == kDesktopPlaybackMode ||
        controller->GetParticipantIdentifier() == klhelper::InvalidParticipantIdentifier ||
        streamID == 0 || !panel || !panel->IsReady() || !link || link->IsActive())
    {
        return;
    }
    // Starts as 0 by 0 and stays so in scaling mode 2, where no view size is worked out.
    klshared::Dimensions view;
    if (panel->GetScalingMode() != kScalingFollowsRemote)
    {
        // Truncated; a negative or unscaled size counts as nothing shown.
        const auto scaled = [scale = panel->GetViewScaleFactor()](std::int32_t length)
        {
            // A view 1001 wide at a factor of 0.5 gives 500.5, which becomes 500.
            const double value = length * scale;
            // The upper bound matters because converting a double that does not fit the unsigned
            // type is undefined in C++.
            return value > 0 && value < 4294967295.0 ? static_cast<std::uint32_t>(value) : 0u;
        };
        view.width = scaled(viewWidth);
        view.height = scaled(viewHeight);
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // A difference of 1 is taken as rounding: from 600 to 601 nothing is sent, to 602 it is.
        // The lengths are widened first, as an unsigned subtraction would wrap when the view
        // shrinks.
        const auto moved = [](std::uint32_t a, std::uint32_t b)
        { return std::llabs(static_cast<long long>(a) - static_cast<long long>(b)) > 1; };
        if (!moved(view.width, m_impl->lastViewSize.width) &&
            !moved(view.height, m_impl->lastViewSize.height))
        {
            return;
        }
        // Updated only when a size is going to be sent, so small steps add up: after 600, the size
        // 601 is skipped and 602 is still compared with 600 and sent.
        m_impl->lastViewSize = view;
    }
    BCommand size(request::kType, controller->GetParticipantIdentifier());
    size.AddParamUInt(request::kParamStreamId, streamID);
    size.AddParamUInt(request::kParamWidth, view.width);
    size.AddParamUInt(request::kParamHeight, view.height);
    controller->SendCommand(size);
}

void CRemoteDesktop::SetMainThreadPoster(MainThreadPoster poster)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // An empty poster puts cursor updates back on the process-wide dispatcher. Work already handed
    // to the earlier poster is not affected.
    m_impl->poster = std::move(poster);
}

}  // namespace klgui
