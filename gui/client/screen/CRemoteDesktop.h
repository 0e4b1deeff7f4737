#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/display/MonitorInfo.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/SignalConnectionDeclarations.h"

namespace klhelper
{
class BCommand;
}
namespace klshared
{
class CScreenUpdateDecoder;
class KeyCommandAccess;
class KeyCommandBridge;
}  // namespace klshared

namespace klgui
{

class CClient;
class ClientTabBase;
class CRemoteDesktopPanel;
class RemoteCursor;

// One remote screen of an outgoing session: one screen stream of the
// partner, shown in one tab through that tab's panel. It keeps the screen's
// state (size, depth, palette, cursor, monitor, scaling), decodes the
// partner's screen data into the panel's bitmap, answers the decoder's
// acknowledgements, and owns the key bridge through which local key events
// reach the partner and the partner's key commands reach this computer
// (only as the session's key access allows).
//
// Created only through Create (a shared object). Threads: ReceivedCommand
// runs on the session's client thread; cursor updates move to the main
// thread; the window's calls (monitor, resolution, view size) come on the
// main thread. The display parameters are applied and the screen data
// painted under the panel's mutex. Callbacks never destroy the caller.
class CRemoteDesktop : public std::enable_shared_from_this<CRemoteDesktop>
{
public:
    using SizeSlot =
        std::function<void(const klshared::Dimensions& old, const klshared::Dimensions& now)>;
    // Posts work to the main thread; the application's dispatcher when unset.
    using MainThreadPoster = std::function<void(std::function<void()>)>;

    static std::shared_ptr<CRemoteDesktop> Create(std::uint32_t streamID,
                                                  const klhelper::ParticipantIdentifier& owner,
                                                  const std::weak_ptr<CClient>& controller);
    ~CRemoteDesktop();
    CRemoteDesktop(const CRemoteDesktop&) = delete;
    CRemoteDesktop& operator=(const CRemoteDesktop&) = delete;

    // A screen-stream command of the partner: display parameters (1, 26),
    // screen data (2, 25), cache settings (36), key (8) or cursor (12).
    void ReceivedCommand(const std::shared_ptr<klhelper::BCommand>& command);

    std::uint32_t GetStreamID() const;
    void SetStreamID(std::uint32_t streamID);
    // The partner's number of this screen (display parameter 14); -1 until
    // received.
    std::int64_t GetRemoteDesktopNumber() const;
    klhelper::ParticipantIdentifier GetOwner() const;
    void SetOwner(const klhelper::ParticipantIdentifier& owner);
    // The partner's monitor this screen shows.
    std::int32_t GetRemoteDesktopId() const;
    std::uint32_t GetColorDepth() const;
    struct Point
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    Point GetCursorPosition() const;
    // The origin of the shown monitor in the partner's virtual desktop
    // (display parameters 9 and 10).
    Point GetScreenOrigin() const { return GetCursorPosition(); }
    double GetScalingFactor() const;
    klshared::Dimensions GetLogicalSize() const;
    // Calls the slot at once with (current, current), then on each change.
    boost::signals2::connection ConnectLogicalSizeChanged(const SizeSlot& slot);
    klhelper::ByteArrayTuple GetPalette() const;
    std::vector<klshared::_devicemode> GetAvailableResolutions() const;
    klshared::KeyCommandBridge* GetKeyCommandBridge() const { return m_keyBridge.get(); }
    std::shared_ptr<RemoteCursor> GetRemoteCursor() const { return m_cursor; }
    const std::wstring& GetIdentifier() const { return m_identifier; }
    // The decoder with its caches; the client thread's only.
    klshared::CScreenUpdateDecoder& GetScreenUpdateDecoder();

    // What the screen decoded so far: updates carrying image data, their
    // bytes, the time spent decoding them and the time from the first
    // update to the last.
    struct DecodeStatistics
    {
        std::uint64_t updates = 0;
        std::uint64_t bytes = 0;
        double decodeSeconds = 0;
        double receivingSeconds = 0;
        // Updates decoded per second of decoding time; 0 before the first.
        double DecodedPerSecond() const;
        // Updates that arrived per second between the first and the last.
        double ReceivedPerSecond() const;
    };
    DecodeStatistics GetDecodeStatistics() const;
    // Logs the figures once, when the screen closes.
    void LogDecodeStatistics();

    void SetClientTab(const std::weak_ptr<ClientTabBase>& tab);
    std::shared_ptr<ClientTabBase> GetClientTab() const;
    std::shared_ptr<CRemoteDesktopPanel> GetPanel() const;
    // The panel's bitmap size; (0, 0) without a panel or bitmap.
    klshared::Dimensions GetRemoteScreenSize() const;

    // Shows monitor n of the partner (-1: all); false, sending nothing, with
    // one monitor or n out of range.
    bool SetSelectedMonitor(std::int32_t monitor);
    // Asks the partner to switch to the resolution of the entry.
    void ChangeRemoteScreenResolution(const klshared::_devicemode& entry);
    // Tells the partner the view's size when it changed by more than a pixel.
    void PanelScalingChanged(std::int32_t viewWidth, std::int32_t viewHeight);

    void SetMainThreadPoster(MainThreadPoster poster);
    // The session this screen belongs to; empty once it has gone.
    std::shared_ptr<CClient> GetController() const { return m_controller.lock(); }

private:
    CRemoteDesktop(std::uint32_t streamID, const klhelper::ParticipantIdentifier& owner,
                   const std::weak_ptr<CClient>& controller);
    void CreateKeyBridge(const std::shared_ptr<CClient>& controller);

    struct DisplayParameters;
    static DisplayParameters ReadDisplayParameters(const klhelper::BCommand& command);
    // Takes the new parameters into the screen's state and tells the cursor,
    // the size observers and the window.
    void ApplyDisplayParameters(DisplayParameters& display);
    void ReceivedDisplayParameters(const klhelper::BCommand& command);
    // The new screen's bitmap and decoder, under the panel's mutex; false
    // when the parameters leave the screen as it was.
    bool TakeDisplayParameters(const klhelper::BCommand& command, CRemoteDesktopPanel& panel);
    void ReceivedScreenData(const klhelper::BCommand& command, bool cacheSettings);
    void CountDecodedUpdate(const klhelper::BCommand& command,
                            std::chrono::steady_clock::time_point started);
    void ReceivedKeyCommand(const klhelper::BCommand& command);
    void ReceivedCursorUpdate(const std::shared_ptr<klhelper::BCommand>& command);
    void SendKeyCommand(const klhelper::BCommand& command, std::int64_t windowNumber);
    bool IsInputAllowed() const;
    void SendToPartner(klhelper::BCommand& command);

    struct Impl;
    const std::unique_ptr<Impl> m_impl;
    const std::wstring m_identifier;
    const std::weak_ptr<CClient> m_controller;
    std::unique_ptr<klshared::KeyCommandBridge> m_keyBridge;
    std::shared_ptr<RemoteCursor> m_cursor;
};

}  // namespace klgui
