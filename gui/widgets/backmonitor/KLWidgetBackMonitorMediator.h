#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/system/CRect.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/backmonitor/KLWidgetBackmonitorViewController.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klgui
{

class CKLWidgetBackmonitorMac;
class IBackMonitorRecording;
class ILocalDesktop;

// The size the back monitor shows the picture at, in points.
struct DisplaySize
{
    double width = 0;
    double height = 0;
    bool IsZero() const { return width == 0 && height == 0; }
};

// The format of the picture the recorder reported: what the box draws.
struct BackMonitorImageFormat
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
};

// Couples the back-monitor widget with its box: it keeps the picture's
// format, reads the local desktop's bitmap under its lock, and carries the
// box's commands (monitor, quality, stop and pause of the sending,
// recording) to the widget and the incoming meeting's recorder.
//
// Threads: the main thread; it holds the widget weakly.
class KLWidgetBackMonitorMediator : public MacWidgetMediator<KLWidgetBackmonitorViewController>
{
public:
    // The pop-up's application entry.
    static constexpr int kApplicationEntryTag = 2147483647;
    // The recording's store mode when the user starts it.
    static constexpr int kUserRecordingMode = 2;
    // Session value 39 tells the service that the session is recorded.
    static constexpr std::uint32_t kRecordingSessionValue = 39;

    using DesktopUpdateCallback = std::function<void(KLWidgetBackMonitorMediator&)>;

    explicit KLWidgetBackMonitorMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);

    std::shared_ptr<CKLWidgetBackmonitorMac> BackmonitorWidget() const;
    std::shared_ptr<KLWidgetBackmonitorViewController> BackmonitorController() const;
    // The recorder's copy of this screen for the widget's local desktop;
    // empty when any step fails.
    std::shared_ptr<ILocalDesktop> LocalDesktop() const;

    klshared::TQualitySettingsStruct PullQualitySettings() const;
    void PushQualitySettings(const klshared::TQualitySettingsStruct& settings);

    int NumberOfMonitors() const;
    // "Monitor n + 1"; the application entry's title for kApplicationEntryTag.
    std::wstring NameOfMonitorWithNumber(int number) const;
    // The size that fills the box's width with the picture's aspect; rows
    // of a picture below 32 bits a pixel fill whole 32-bit words. Zero for
    // an empty picture.
    DisplaySize BestSizeForImageSize(std::int64_t width, std::int64_t height,
                                     std::uint32_t bitsPerPixel) const;
    // As above for a box of `contentWidth` points.
    static DisplaySize BestSize(double contentWidth, std::int64_t width, std::int64_t height,
                                std::uint32_t bitsPerPixel);

    void StopSendingScreen();
    void StartOrPauseSendingScreen();

    // The incoming meeting's recorder state; false without one.
    bool IsRecording() const;
    bool IsPausing() const;
    bool IsStopping() const;
    bool IsStarting() const;
    void StartRecording();
    void StopRecording();
    void PauseRecording();

    // The recorder changed these rectangles: the local desktop brings them
    // up to date, then the box draws them.
    void InvalidateRects(const std::vector<CRect>& rects);
    void SessionRecorderStateChanged();
    void WidgetWidthHasChanged();
    void SetDesktopUpdateCallback(DesktopUpdateCallback callback);
    bool HasDesktopUpdateCallback() const { return static_cast<bool>(m_desktopUpdateCallback); }

    void SetImageFormat(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel);
    BackMonitorImageFormat GetImageFormat() const { return m_format; }

    // The picture's lock, held while the box reads the bitmap; false
    // without a local desktop or while the recorder holds it.
    bool TryLock();
    void Unlock();

private:
    int RecorderState() const;
    // The start-error box of the recording.
    void ShowRecordingError() const;

    BackMonitorImageFormat m_format;
    DesktopUpdateCallback m_desktopUpdateCallback;
    std::unique_lock<std::recursive_mutex> m_lock;
    std::shared_ptr<ILocalDesktop> m_lockedDesktop;
};

}  // namespace klgui
