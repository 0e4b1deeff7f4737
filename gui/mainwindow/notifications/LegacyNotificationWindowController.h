#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "gui/mainwindow/notifications/NotificationData.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

class GuiTimer;
class GuiTimerSource;
class NotificationPool;

// What the notification windows use from around them: the timers that close
// them and the loader of account pictures.
struct NotificationWindowEnvironment
{
    using PictureDone = std::function<void(const NotificationImage& picture)>;
    // The returned load is held by the window while it shows the account's
    // picture; dropping it ends the updates.
    using PictureLoader = std::function<std::shared_ptr<void>(
        unsigned accountId, const std::string& baseURL, int size, bool bordered, PictureDone done)>;

    // The main loop's timers unless set.
    std::shared_ptr<GuiTimerSource> timers;
    // Loads an account's picture and calls `done` with it on the main thread,
    // at once and again whenever the picture changes: its pixels, or a
    // placeholder (NotificationImage::IsAccountPicture), or a picture by name
    // alone. The application installs the account pictures' loader; without
    // one a notice shows the application icon.
    PictureLoader loadAccountPicture;
};

// One small floating window that shows one notice at the top right of the
// screen, below the notice shown last; it closes itself after the notice's
// time-out, shows the notice's picture and grows or shrinks downwards to its
// text. A click left of the close control runs the notice's action; the
// close control runs its close handler. The pool may hand an open window a
// newer notice of the same id, which restarts the timer and updates the
// window in place.
//
// Threads: main thread, except CheckReusabily and GetNotificationData (any
// thread, under the controller's lock). While open the controller holds
// itself; it is released when the window closes. Handlers of the notice run
// outside every lock and may close this window or show other notices.
class LegacyNotificationWindowController : public KLWindowController
{
public:
    // Clicks from this x position (points from the left) on hit the close
    // control, never the notice's action.
    static constexpr double kActionAreaWidth = 290;
    // Below the notice shown last, and from the screen's top and right edge.
    static constexpr double kStackGap = 10;
    static constexpr double kTopMargin = 10;
    static constexpr double kRightMargin = 15;
    // The window's height is its text's height plus this and the line of
    // its title above the text.
    static constexpr double kTextMargin = 34;
    static constexpr double kHeadingHeight = 18;
    static constexpr double kWidth = 360;
    static constexpr double kTextWidth = 250;
    static constexpr int kFloatingWindowLevel = 3;
    // The bordered account picture of a notice.
    static constexpr int kAccountPictureSize = 64;
    static constexpr int kAccountPictureIconType = 2;
    static constexpr const char* kApplicationIconName = "ApplicationIcon";
    static constexpr const char* kCloseButtonTitle = "Close";

    // Makes the window of the notice, owned by itself, and shows it (at once
    // on the main thread, else queued there), added to the pool's list.
    static std::shared_ptr<LegacyNotificationWindowController> ShowNotificationWithData(
        std::shared_ptr<NotificationData> data, const std::shared_ptr<NotificationPool>& pool);

    // A window without a notice; SetNotificationData gives it one (its timer
    // and picture reach the controller through a weak reference, which a
    // constructor cannot hand out).
    explicit LegacyNotificationWindowController(NotificationWindowEnvironment environment);
    ~LegacyNotificationWindowController() override;

    std::shared_ptr<NotificationData> GetNotificationData() const;
    // Shows another notice in this window: title, text, picture, size and
    // close timer follow it.
    void SetNotificationData(std::shared_ptr<NotificationData> data);
    // The pool is not owned: it outlives its windows or detaches them.
    void SetNotificationPool(std::weak_ptr<NotificationPool> pool);

    // Places the window below the pool's last one (or at the top right of the
    // screen), floating, shows it and adds it to the pool. Nothing once closed.
    void ShowWindow();
    // Whether this window may take a notice of that id and flags: a
    // non-zero id equal to its notice's, with flag bit 0.
    bool CheckReusabily(unsigned notificationId, unsigned flags) const;
    // Restarts the close timer from the notice's time-out (none for 0).
    void UpdateTimer();
    void UpdateImage();
    // Fits the height to the text, keeping the top edge.
    void SizeToText();
    void TimerFireMethod();
    // A click at that x position in the window.
    void MouseDown(double x);
    // The close control: the notice's close handler, then the window closes.
    void CloseNotification();
    void DidLoadAccountPicture(const NotificationImage& picture);
    NotificationImage GetImage() const;
    bool IsClosed() const;

protected:
    void CloseButtonPressed() override { CloseNotification(); }
    void WindowWillClose() override;

private:
    void ShowNoticeTexts(const NotificationData& data);
    // The notice's text and picture as views, made on first use.
    void ShowText(const std::string& text);
    // By name (an ImageView "Picture"), or an account's picture (a
    // PixelPictureView "Picture <account>") in the same place.
    void ShowPicture(const NotificationImage& picture);
    klplatform::WindowFrame PictureFrame() const;
    void ReleasePictureLoad();

    static constexpr double kPictureSide = 40;
    static constexpr double kPictureMargin = 10;

    const NotificationWindowEnvironment m_environment;
    mutable std::mutex m_mutex;
    std::shared_ptr<NotificationData> m_data;
    std::weak_ptr<NotificationPool> m_pool;
    NotificationImage m_image;
    std::unique_ptr<GuiTimer> m_timer;
    std::shared_ptr<klplatform::TextView> m_textView;
    // The notice's title (its contact) above the text, as the window's title
    // bar may not show; unnamed, it prints nothing beyond the title.
    std::shared_ptr<klplatform::TextView> m_headingView;
    std::shared_ptr<klplatform::ImageView> m_pictureView;
    std::shared_ptr<klplatform::PixelPictureView> m_accountPictureView;
    // The account picture's load while the notice shows one.
    std::shared_ptr<void> m_pictureLoad;
    bool m_closed = false;
};

}  // namespace klgui
