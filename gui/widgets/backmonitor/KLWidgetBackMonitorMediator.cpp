/*
 * Turns what the user does in the back-monitor box into calls on the widget and on the meeting's
 * recording object, and passes recorder events back to the box. Widget and controller are looked
 * up again when needed and may be gone; commands that need them then do nothing and queries give a
 * default. The picture's format is the state shared with the controller: SetImageFormat stores it
 * before telling the controller, which reads it back to size and clip the picture. TryLock and
 * Unlock form a pair around reading the bitmap.
 */
#include "gui/widgets/backmonitor/KLWidgetBackMonitorMediator.h"

#include <boost/format.hpp>

#include <cmath>
#include <exception>
#include <utility>

#include "app/display/MonitorInfo.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/backmonitor/BackMonitorServices.h"
#include "gui/widgets/backmonitor/CKLWidgetBackmonitorMac.h"
#include "gui/widgets/backmonitor/ILocalDesktop.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace
{

constexpr const wchar_t* kNoMeetingLine =
    L"No meeting server thread is running for session "
    L"recording!";

std::shared_ptr<IBackMonitorRecording> MeetingRecording()
{
    // The function is copied before it is tested, so the test and the call use the same one.
    // Callers treat a missing function and a null result alike.
    const auto find = GetBackMonitorServices().meetingRecording;
    return find ? find() : nullptr;
}

}  // namespace

KLWidgetBackMonitorMediator::KLWidgetBackMonitorMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_BACKMONITOR_TITLE")
{
}

std::shared_ptr<CKLWidgetBackmonitorMac> KLWidgetBackMonitorMediator::BackmonitorWidget() const
{
    // The cast gives null both for a missing view and for a view of another type, so callers need
    // one null test.
    return std::dynamic_pointer_cast<CKLWidgetBackmonitorMac>(GetWidgetView());
}

std::shared_ptr<KLWidgetBackmonitorViewController>
KLWidgetBackMonitorMediator::BackmonitorController() const
{
    return std::dynamic_pointer_cast<KLWidgetBackmonitorViewController>(GetController());
}

std::shared_ptr<ILocalDesktop> KLWidgetBackMonitorMediator::LocalDesktop() const
{
    const auto widget = BackmonitorWidget();
    return widget ? widget->GetLocalDesktopInterface() : nullptr;
}

klshared::TQualitySettingsStruct KLWidgetBackMonitorMediator::PullQualitySettings() const
{
    const auto widget = BackmonitorWidget();
    return widget ? widget->PullQualitySettings() : klshared::TQualitySettingsStruct();
}

void KLWidgetBackMonitorMediator::PushQualitySettings(
    const klshared::TQualitySettingsStruct& settings)
{
    if (const auto widget = BackmonitorWidget())
    {
        widget->PushQualitySettings(settings);
    }
}

int KLWidgetBackMonitorMediator::NumberOfMonitors() const
{
    return klshared::GetMonitorCount();
}

std::wstring KLWidgetBackMonitorMediator::NameOfMonitorWithNumber(int number) const
{
    if (number == kApplicationEntryTag)
    {
        return TranslateStringID(L"IDS_APPLICATIONSELECTION_WIDGET_MENU_ITEM");
    }
    // Numbers count from 0 and titles from 1: number 0 is shown as 1. The sum is made in 64 bits
    // so that it cannot overflow an int.
    const std::wstring format = TranslateStringID(L"IDS_PRESENTING_MONITOR_I");
    // boost::format throws when the translated text is malformed or has no place for the number;
    // the title without a number then stands in.
    try
    {
        return (boost::wformat(format) % (static_cast<long long>(number) + 1)).str();
    }
    catch (const std::exception&)
    {
        klhelper::Log(
            L"-[KLWidgetBackMonitorMediator nameOfMonitorWithNumber:]: Bad format in "
            L"monitorFormat string",
            klhelper::LogLevelError);
        return TranslateStringID(L"IDS_PRESENTING_MONITOR");
    }
}

DisplaySize KLWidgetBackMonitorMediator::BestSize(double contentWidth, std::int64_t width,
                                                  std::int64_t height, std::uint32_t bitsPerPixel)
{
    // The negated comparison also rejects a NaN width. Zero sizes must end here, because the
    // height and the aspect are divisors below.
    if (width <= 0 || height <= 0 || !(contentWidth > 0))
    {
        return {};
    }
    double shown = contentWidth;
    // A row of the picture fills whole 32-bit words. A depth of 0 or of 32
    // and more has no part word to round off: the whole width is taken.
    if (bitsPerPixel >= 1 && bitsPerPixel <= 31)
    {
        const auto whole = static_cast<std::int64_t>(shown);
        // At 8 bits the step is 32 / 8 = 4: a width of 301.5 loses 301 % 4 = 1 and becomes 300.5.
        // From 17 to 31 bits the step is 1 and nothing is lost.
        shown -= static_cast<double>(whole % (32 / bitsPerPixel));
    }
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    // The height comes from the width before its own rounding: 300.5 with a picture of 1600 by 900
    // gives 300 by 169.
    return {std::floor(shown), std::floor(shown / aspect)};
}

DisplaySize KLWidgetBackMonitorMediator::BestSizeForImageSize(std::int64_t width,
                                                              std::int64_t height,
                                                              std::uint32_t bitsPerPixel) const
{
    const auto controller = BackmonitorController();
    // Without a controller the width is 0, which BestSize answers with the zero size.
    return BestSize(controller ? controller->GetWidgetContentWidth() : 0, width, height,
                    bitsPerPixel);
}

void KLWidgetBackMonitorMediator::StopSendingScreen()
{
    if (const auto widget = BackmonitorWidget())
    {
        widget->SetScreenSharingState(IKLWidgetBackmonitor::kSharingStop);
    }
}

void KLWidgetBackMonitorMediator::StartOrPauseSendingScreen()
{
    const auto widget = BackmonitorWidget();
    if (!widget)
    {
        return;
    }
    const auto settings = klshared::GetUserSettings();
    const int state =
        settings ? settings->GetInt(klshared::UserSettingsKeys::Current_Session_State) : 0;
    // Only state 1 leads to a pause. Paused (2), stopped (3) and the 0 read without settings all
    // ask to start or resume. The setting itself is not written here.
    widget->SetScreenSharingState(state == IKLWidgetBackmonitor::kSharingStartOrResume
                                      ? IKLWidgetBackmonitor::kSharingPause
                                      : IKLWidgetBackmonitor::kSharingStartOrResume);
}

int KLWidgetBackMonitorMediator::RecorderState() const
{
    const auto recording = MeetingRecording();
    // Without a meeting this is the same answer as for a meeting that has no recorder, so the four
    // state queries need no case of their own.
    return recording ? recording->GetRecorderState() : IBackMonitorRecording::kNoRecorder;
}

bool KLWidgetBackMonitorMediator::IsRecording() const
{
    return RecorderState() == IBackMonitorRecording::kRecording;
}

bool KLWidgetBackMonitorMediator::IsPausing() const
{
    return RecorderState() == IBackMonitorRecording::kPaused;
}

bool KLWidgetBackMonitorMediator::IsStopping() const
{
    return RecorderState() == IBackMonitorRecording::kStopped;
}

bool KLWidgetBackMonitorMediator::IsStarting() const
{
    return RecorderState() == IBackMonitorRecording::kStarting;
}

void KLWidgetBackMonitorMediator::ShowRecordingError() const
{
    if (const auto widget = BackmonitorWidget())
    {
        // Not waited for: nothing here depends on the answer.
        widget->ShowMessageBox(TranslateStringID(L"IDS_SESSIONREC_ERROR_START"),
                               TranslateStringID(L"IDS_SESSIONREC_ERROR_TITLE"));
    }
}

void KLWidgetBackMonitorMediator::StartRecording()
{
    const auto recording = MeetingRecording();
    if (!recording)
    {
        klhelper::Log(kNoMeetingLine, klhelper::LogLevelWarning);
        return;
    }
    // Tested before starting so that a missing recorder is only logged; the error box is kept for
    // a recorder that refuses to start.
    if (recording->GetRecorderState() == IBackMonitorRecording::kNoRecorder)
    {
        klhelper::Log(
            L"KLWidgetBackMonitorMediator: the meeting has no session recorder, "
            L"nothing is recorded",
            klhelper::LogLevelWarning);
        return;
    }
    const auto settings = klshared::GetUserSettings();
    const std::wstring directory =
        settings ? settings->GetString(klshared::UserSettingsKeys::SessionRecorderDirectory)
                 : std::wstring();
    if (!recording->StartRecording(kUserRecordingMode, directory))
    {
        ShowRecordingError();
        return;
    }
    // Only a recording that runs is announced to the service.
    if (!recording->SetSessionValue(kRecordingSessionValue, 1))
    {
        // A failed announcement does not undo the start: the recording goes on.
        klhelper::Log(L"KLWidgetBackMonitorMediator: no socket, the recording is not announced",
                      klhelper::LogLevelWarning);
    }
}

void KLWidgetBackMonitorMediator::StopRecording()
{
    const auto recording = MeetingRecording();
    if (!recording)
    {
        klhelper::Log(kNoMeetingLine, klhelper::LogLevelWarning);
        return;
    }
    // The state is tested first, so that without a recorder nothing is called and no error is
    // shown.
    if (recording->GetRecorderState() != IBackMonitorRecording::kNoRecorder &&
        !recording->StopRecording())
    {
        ShowRecordingError();
    }
}

void KLWidgetBackMonitorMediator::PauseRecording()
{
    const auto recording = MeetingRecording();
    if (!recording)
    {
        klhelper::Log(kNoMeetingLine, klhelper::LogLevelWarning);
        return;
    }
    // A pause in any state but recording is ignored without a message.
    if (recording->GetRecorderState() == IBackMonitorRecording::kRecording &&
        !recording->PauseRecording())
    {
        ShowRecordingError();
    }
}

void KLWidgetBackMonitorMediator::InvalidateRects(const std::vector<CRect>& rects)
{
    if (const auto desktop = LocalDesktop())
    {
        for (const CRect& rect : rects)
        {
            desktop->OnDesktopRectChanged(rect);
        }
    }
    // The box is asked to redraw even when there was no local desktop to refresh.
    const auto controller = BackmonitorController();
    if (!controller)
    {
        return;
    }
    for (const CRect& rect : rects)
    {
        // The margin of 2 stays within the 4 pixels by which the desktop grows its copy, so the
        // redrawn border is up to date too. A rectangle 10, 10, 20, 20 becomes 8, 8, 22, 22; edges
        // outside the picture are cut off by the controller.
        controller->SetNeedsDisplayInRect(
            CRect(rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2));
    }
}

void KLWidgetBackMonitorMediator::SessionRecorderStateChanged()
{
    if (const auto controller = BackmonitorController())
    {
        controller->RecordingChanged();
    }
}

void KLWidgetBackMonitorMediator::WidgetWidthHasChanged()
{
    if (m_desktopUpdateCallback)
    {
        // A copy: the callback may replace itself.
        const DesktopUpdateCallback callback = m_desktopUpdateCallback;
        callback(*this);
    }
}

void KLWidgetBackMonitorMediator::SetDesktopUpdateCallback(DesktopUpdateCallback callback)
{
    m_desktopUpdateCallback = std::move(callback);
}

void KLWidgetBackMonitorMediator::SetImageFormat(std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t bitsPerPixel)
{
    // Compared before the old format is overwritten. A new depth alone does not count as a change,
    // since the controller's layout uses only width and height.
    const bool changed = m_format.width != width || m_format.height != height;
    m_format = {width, height, bitsPerPixel};
    if (const auto controller = BackmonitorController())
    {
        controller->ImageFormatChanged(changed);
    }
}

bool KLWidgetBackMonitorMediator::TryLock()
{
    const auto desktop = LocalDesktop();
    if (!desktop)
    {
        return false;
    }
    // Trying instead of waiting keeps the main thread from standing still while the recorder
    // writes the picture.
    std::unique_lock<std::recursive_mutex> lock(desktop->GetDesktopMutex(), std::try_to_lock);
    if (!lock.owns_lock())
    {
        return false;
    }
    // The order matters if an earlier lock is still held: this assignment releases the old mutex
    // while m_lockedDesktop still keeps its owner alive.
    m_lock = std::move(lock);
    m_lockedDesktop = desktop;
    return true;
}

void KLWidgetBackMonitorMediator::Unlock()
{
    // A call without a lock does nothing. With one, it must come from the thread that locked, as
    // std::recursive_mutex demands, and the mutex is released before the desktop that owns it is
    // let go.
    if (m_lock.owns_lock())
    {
        m_lock.unlock();
    }
    m_lock = {};
    m_lockedDesktop.reset();
}

}  // namespace klgui
