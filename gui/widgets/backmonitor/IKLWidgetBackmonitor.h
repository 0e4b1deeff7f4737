#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/system/CRect.h"
#include "gui/widgets/base/IKLWidget.h"
#include "settings/records/TQualitySettingsStruct.h"

namespace klgui
{

class ILocalDesktop;

// The back-monitor widget (type 64), platform-neutral: it shows, in the
// side panel of a session in which this computer presents its screen, the
// picture the participants receive of it, and carries the presenter's
// controls (monitor, display quality, recording, stop, pause and resume of
// the screen sending) to the sessions and the desktop process. The picture
// is the copy of the screen that a session's recorder keeps (its local
// desktop); the recorder drives the widget with new formats, changed
// rectangles and state changes.
//
// Threads: the recorder calls arrive on the recorder's threads, the
// mediator's on the main thread. The local desktop sits under the widget's
// own mutex, which is never held while another object is called.
class IKLWidgetBackmonitor : public IKLWidget
{
public:
    static constexpr int kWidgetType = kWidgetTypeBackMonitor;
    // Screen sharing states of SetScreenSharingState.
    static constexpr int kSharingStartOrResume = 1;
    static constexpr int kSharingPause = 2;
    static constexpr int kSharingStop = 3;
    // The connection parameter that carries the quality mode.
    static constexpr std::uint32_t kQualityModeParameter = 57;
    // The IPC process type of the desktop process.
    static constexpr std::uint32_t kDesktopProcessMask = 4;

    IKLWidgetBackmonitor();

    bool IsExcludedFromRestore() const override { return true; }

    // A new screen format: `flag` is the recorder's (ignored here);
    // `requestSize` also asks the desktop process for a picture of the
    // size the widget shows.
    virtual void DesktopFormatChanged(std::uint32_t width, std::uint32_t height,
                                      std::uint32_t bitsPerPixel, bool flag, bool requestSize) = 0;
    // A rectangle (right and bottom excluded) of the picture changed; with
    // `post` the collected rectangles go to the view. The second flag is
    // the recorder's (ignored here).
    virtual void InvalidateRect(const CRect& rect, bool post, bool flag) = 0;
    virtual void InvalidateAll() = 0;
    virtual void SetLocalDesktop(const std::weak_ptr<CServerClientBaseGUI>& session);
    virtual void ResetLocalDesktop();
    virtual CRect QueryRect() = 0;
    virtual void SessionRecorderStateChanged() = 0;
    virtual void LocalDesktopChanged() {}

    std::weak_ptr<CServerClientBaseGUI> GetLocalDesktop() const;
    // The recorder's copy of this screen for the local desktop; empty
    // without one.
    std::shared_ptr<ILocalDesktop> GetLocalDesktopInterface() const;
    // The recorder made new buffers for the session's screen: a meeting's
    // session becomes the local desktop when there is none, and the local
    // desktop's format is shown anew.
    void OnNewDesktopBuffer(std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
                            const std::weak_ptr<CServerClientBaseGUI>& session);
    // 1 start or resume, 2 pause, 3 stop the sending of this screen.
    void SetScreenSharingState(int state);
    // The display quality of the widget's first session; the defaults
    // without one.
    klshared::TQualitySettingsStruct PullQualitySettings() const;
    // To every session of the widget, the mode to every incoming session's
    // connection, and the whole record to a connected desktop process.
    void PushQualitySettings(const klshared::TQualitySettingsStruct& settings);

protected:
    // An incoming session with its display parameters known asks its
    // recorder to report the format here.
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;

private:
    mutable std::mutex m_localDesktopMutex;
    std::weak_ptr<CServerClientBaseGUI> m_localDesktop;
};

}  // namespace klgui
