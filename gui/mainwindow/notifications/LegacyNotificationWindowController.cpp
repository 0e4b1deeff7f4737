#include "gui/mainwindow/notifications/LegacyNotificationWindowController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

// The window before it fits its text; a notice of one line keeps it.
constexpr double kInitialNoticeHeight = 51;
// Longer than any time-out a notice gives (about 31 years): keeps the
// conversion to a timer's delay in range.
constexpr double kLongestNoticeTimeoutSeconds = 1e9;

NotificationWindowEnvironment WithNoticeDefaults(NotificationWindowEnvironment environment)
{
    if (!environment.timers)
    {
        environment.timers = GuiTimerSource::MainLoop();
    }
    return environment;
}

}  // namespace

std::shared_ptr<LegacyNotificationWindowController>
LegacyNotificationWindowController::ShowNotificationWithData(
    std::shared_ptr<NotificationData> data, const std::shared_ptr<NotificationPool>& pool)
{
    auto controller = std::make_shared<LegacyNotificationWindowController>(
        pool ? pool->GetEnvironment() : NotificationWindowEnvironment());
    controller->SetNotificationData(std::move(data));
    controller->SetNotificationPool(pool);
    controller->SetInstance(controller);
    NotificationPool::OnMainThread([controller] { controller->ShowWindow(); });
    return controller;
}

LegacyNotificationWindowController::LegacyNotificationWindowController(
    NotificationWindowEnvironment environment)
    : KLWindowController(""), m_environment(WithNoticeDefaults(std::move(environment)))
{
    const auto& window = GetWindow();
    window->SetFrame({0, 0, kWidth, kInitialNoticeHeight});
    window->SetButtons({{kCloseButtonTitle, "\x1b", true, [this] { CloseNotification(); }}});
    // Close sits in the close control's area at the right, at the bottom.
    window->SetButtonsFrame({kActionAreaWidth + 4, 6, kWidth - kActionAreaWidth - 12, 24});
}

void LegacyNotificationWindowController::ShowText(const std::string& text)
{
    std::shared_ptr<klplatform::TextView> view;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        view = m_textView;
    }
    if (view)
    {
        view->SetText(text);
        return;
    }
    // Made when the notice first has a text, so that it prints from then on
    // as its label did; beside the picture, from the top.
    view = std::make_shared<klplatform::TextView>("Text", text);
    view->SetWraps(true);
    const klplatform::WindowFrame window = GetWindow()->GetContentView()->GetFrame();
    const double left = kPictureSide + 2 * kPictureMargin;
    const double width = kActionAreaWidth - kPictureSide - 2 * kPictureMargin;
    view->SetFrame({left, kPictureMargin, width,
                    std::max(0.0, window.height - 2 * kPictureMargin - kHeadingHeight)});
    view->SetAutoresizingMask(klplatform::kViewHeightSizable);
    auto heading = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Title);
    heading->SetFrame({left, std::max(0.0, window.height - kPictureMargin - kHeadingHeight), width,
                       kHeadingHeight});
    heading->SetAutoresizingMask(klplatform::kViewMinYMargin);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_textView = view;
        m_headingView = heading;
    }
    GetWindow()->GetContentView()->AddSubview(heading);
    GetWindow()->GetContentView()->AddSubview(view);
}

klplatform::WindowFrame LegacyNotificationWindowController::PictureFrame() const
{
    const klplatform::WindowFrame window = GetWindow()->GetContentView()->GetFrame();
    return {kPictureMargin, std::max(0.0, window.height - kPictureMargin - kPictureSide),
            kPictureSide, kPictureSide};
}

void LegacyNotificationWindowController::ShowPicture(const NotificationImage& picture)
{
    std::shared_ptr<klplatform::ImageView> byName;
    std::shared_ptr<klplatform::PixelPictureView> ofAccount;
    unsigned accountId = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        byName = m_pictureView;
        ofAccount = m_accountPictureView;
        accountId = m_data ? m_data->accountId : 0;
    }
    const auto content = GetWindow()->GetContentView();
    // The one not shown leaves the window, so that it prints only the other.
    if (picture.IsAccountPicture())
    {
        if (byName)
        {
            byName->RemoveFromSuperview();
        }
        const std::string account =
            picture.account.empty() ? std::to_string(accountId) : picture.account;
        if (ofAccount)
        {
            ofAccount->SetPicture(account, picture.name, picture.pixels);
        }
        else
        {
            ofAccount = std::make_shared<klplatform::PixelPictureView>(account, picture.name,
                                                                       picture.pixels);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_accountPictureView = ofAccount;
        }
        if (!ofAccount->GetSuperview())
        {
            ofAccount->SetFrame(PictureFrame());
            // It stays at the top as the window grows with its text.
            ofAccount->SetAutoresizingMask(klplatform::kViewMinYMargin);
            content->AddSubview(ofAccount);
        }
        return;
    }
    if (ofAccount)
    {
        ofAccount->RemoveFromSuperview();
    }
    if (byName)
    {
        byName->SetPicture(picture.name);
    }
    else
    {
        byName = std::make_shared<klplatform::ImageView>("Picture", picture.name, kPictureSide,
                                                         kPictureSide);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pictureView = byName;
    }
    if (!byName->GetSuperview())
    {
        byName->SetFrame(PictureFrame());
        // It stays at the top as the window grows with its text.
        byName->SetAutoresizingMask(klplatform::kViewMinYMargin);
        content->AddSubview(byName);
    }
}

LegacyNotificationWindowController::~LegacyNotificationWindowController()
{
    GetWindow()->SetClickHandler(nullptr);
    std::unique_ptr<GuiTimer> timer;
    std::lock_guard<std::mutex> lock(m_mutex);
    timer = std::move(m_timer);
}

std::shared_ptr<NotificationData> LegacyNotificationWindowController::GetNotificationData() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_data;
}

void LegacyNotificationWindowController::SetNotificationData(std::shared_ptr<NotificationData> data)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_data = std::move(data);
    }
    if (const auto shown = GetNotificationData())
    {
        ShowNoticeTexts(*shown);
    }
    UpdateTimer();
    UpdateImage();
    SizeToText();
}

void LegacyNotificationWindowController::SetNotificationPool(std::weak_ptr<NotificationPool> pool)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pool = std::move(pool);
}

void LegacyNotificationWindowController::ShowNoticeTexts(const NotificationData& data)
{
    const auto& window = GetWindow();
    window->SetTitle(klhelper::WStringToUtf8(data.title));
    ShowText(klhelper::WStringToUtf8(data.informativeText));
    std::shared_ptr<klplatform::TextView> heading;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        heading = m_headingView;
    }
    if (heading)
    {
        heading->SetText(klhelper::WStringToUtf8(data.title));
    }
}

void LegacyNotificationWindowController::ShowWindow()
{
    std::shared_ptr<NotificationPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
        {
            return;
        }
        pool = m_pool.lock();
    }
    const auto& window = GetWindow();
    klplatform::WindowFrame frame = window->GetFrame();
    const auto last = pool ? pool->Last() : nullptr;
    if (last)
    {
        // Stacked downwards with the last one's size.
        frame = last->GetWindow()->GetFrame();
        frame.y = frame.y - frame.height - kStackGap;
    }
    else
    {
        const klplatform::WindowFrame visible = klplatform::MainScreenFrame();
        frame.x = visible.x + visible.width - frame.width - kRightMargin;
        frame.y = visible.y + visible.height - frame.height - kTopMargin;
    }
    window->SetFrame(frame);
    window->SetLevel(kFloatingWindowLevel);
    window->SetClickHandler(
        [weak = weak_from_this()](double x, double)
        {
            if (const auto self = weak.lock())
            {
                std::static_pointer_cast<LegacyNotificationWindowController>(self)->MouseDown(x);
            }
        });
    KLWindowController::ShowWindow();
    if (pool)
    {
        pool->Add(std::static_pointer_cast<LegacyNotificationWindowController>(shared_from_this()));
    }
}

bool LegacyNotificationWindowController::CheckReusabily(unsigned notificationId,
                                                        unsigned flags) const
{
    const auto data = GetNotificationData();
    return notificationId != 0 && (flags & 1u) != 0 && data &&
           data->notificationId == notificationId;
}

void LegacyNotificationWindowController::UpdateTimer()
{
    const auto data = GetNotificationData();
    std::unique_ptr<GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_mutex);
    previous = std::move(m_timer);
    const double timeout = data ? data->notificationTimeout : 0;
    if (m_closed || !(std::fabs(timeout) >= std::numeric_limits<double>::epsilon()))
    {
        return;
    }
    // A negative time-out is due at once, as an overdue timer is.
    const double seconds = std::min(std::max(timeout, 0.0), kLongestNoticeTimeoutSeconds);
    const std::weak_ptr<KLWindowController> weak = weak_from_this();
    m_timer = m_environment.timers->Start(
        std::chrono::milliseconds(std::llround(seconds * 1000)),
        [weak]
        {
            if (const auto self = weak.lock())
            {
                std::static_pointer_cast<LegacyNotificationWindowController>(self)
                    ->TimerFireMethod();
            }
        });
}

void LegacyNotificationWindowController::UpdateImage()
{
    const auto data = GetNotificationData();
    if (!data)
    {
        return;
    }
    if (!data->image.name.empty() || data->image.IsAccountPicture())
    {
        ReleasePictureLoad();
        NotificationImage own = data->image;
        own.size = 0;
        own.bordered = true;
        DidLoadAccountPicture(own);
        return;
    }
    if (data->accountId != 0 && !data->accountPictureURL.empty() &&
        data->iconType == static_cast<unsigned>(kAccountPictureIconType) &&
        m_environment.loadAccountPicture)
    {
        const std::weak_ptr<KLWindowController> weak = weak_from_this();
        auto load = m_environment.loadAccountPicture(
            data->accountId, data->accountPictureURL, kAccountPictureSize, true,
            [weak](const NotificationImage& picture)
            {
                if (const auto self = weak.lock())
                {
                    std::static_pointer_cast<LegacyNotificationWindowController>(self)
                        ->DidLoadAccountPicture(picture);
                }
            });
        std::shared_ptr<void> previous;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            previous = std::move(m_pictureLoad);
            m_pictureLoad = m_closed ? nullptr : std::move(load);
        }
        return;
    }
    ReleasePictureLoad();
    DidLoadAccountPicture({kApplicationIconName, 0, false});
}

void LegacyNotificationWindowController::ReleasePictureLoad()
{
    // Released outside the lock: the load may end on this thread.
    std::shared_ptr<void> load;
    std::lock_guard<std::mutex> lock(m_mutex);
    load = std::move(m_pictureLoad);
}

void LegacyNotificationWindowController::SizeToText()
{
    const auto data = GetNotificationData();
    const std::wstring text = data ? data->informativeText : std::wstring();
    const double height =
        klplatform::TextMetrics::Measure(text, kTextWidth).second + kTextMargin + kHeadingHeight;
    const auto& window = GetWindow();
    klplatform::WindowFrame frame = window->GetFrame();
    frame.y -= height - frame.height;
    frame.height = height;
    window->SetFrame(frame);
    // The views hang from the top: placed again for the new height (frames
    // count from the bottom).
    std::shared_ptr<klplatform::TextView> heading;
    std::shared_ptr<klplatform::TextView> textView;
    std::shared_ptr<klplatform::ImageView> byName;
    std::shared_ptr<klplatform::PixelPictureView> ofAccount;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        heading = m_headingView;
        textView = m_textView;
        byName = m_pictureView;
        ofAccount = m_accountPictureView;
    }
    const double top = window->GetContentView()->GetFrame().height - kPictureMargin;
    if (heading)
    {
        klplatform::WindowFrame at = heading->GetFrame();
        at.y = std::max(0.0, top - kHeadingHeight);
        heading->SetFrame(at);
    }
    if (textView)
    {
        klplatform::WindowFrame at = textView->GetFrame();
        at.height = std::max(0.0, top - kHeadingHeight - at.y);
        textView->SetFrame(at);
    }
    for (const std::shared_ptr<klplatform::HeadlessView>& picture :
         {std::static_pointer_cast<klplatform::HeadlessView>(byName),
          std::static_pointer_cast<klplatform::HeadlessView>(ofAccount)})
    {
        if (picture)
        {
            picture->SetFrame(PictureFrame());
        }
    }
}

void LegacyNotificationWindowController::TimerFireMethod()
{
    Close();
}

void LegacyNotificationWindowController::MouseDown(double x)
{
    const auto data = GetNotificationData();
    if (x < kActionAreaWidth && data && data->actionHandler)
    {
        const auto action = data->actionHandler;
        action();
    }
}

void LegacyNotificationWindowController::CloseNotification()
{
    // The handler may drop the last other reference to this window.
    const auto keepAlive = shared_from_this();
    const auto data = GetNotificationData();
    if (data && data->closeHandler)
    {
        const auto handler = data->closeHandler;
        handler();
    }
    Close();
}

void LegacyNotificationWindowController::DidLoadAccountPicture(const NotificationImage& picture)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_image = picture;
    }
    ShowPicture(picture);
}

NotificationImage LegacyNotificationWindowController::GetImage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}

bool LegacyNotificationWindowController::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
}

void LegacyNotificationWindowController::WindowWillClose()
{
    std::shared_ptr<NotificationData> data;
    std::shared_ptr<NotificationPool> pool;
    std::unique_ptr<GuiTimer> timer;
    std::shared_ptr<void> load;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
        {
            return;
        }
        m_closed = true;
        timer = std::move(m_timer);
        load = std::move(m_pictureLoad);
        data = m_data;
        pool = m_pool.lock();
    }
    if (pool)
    {
        pool->Remove(this);
    }
    if (data)
    {
        data->Discard();
    }
    SetInstance(nullptr);
}

}  // namespace klgui
