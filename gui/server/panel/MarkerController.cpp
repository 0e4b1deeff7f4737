#include "gui/server/panel/MarkerController.h"

#include <chrono>
#include <utility>

#include "core/text/TextConversion.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/ServerMainThread.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

std::shared_ptr<MarkerController> MarkerController::Create(std::shared_ptr<GuiTimerSource> timers)
{
    return std::shared_ptr<MarkerController>(new MarkerController(std::move(timers)));
}

MarkerController::MarkerController(std::shared_ptr<GuiTimerSource> timers)
    : m_timers(std::move(timers)), m_window(klplatform::HeadlessWindow::Create("Marker"))
{
    // The text fills the window, which fits itself to the text.
    m_textView = std::make_shared<klplatform::TextView>("Text");
    m_textView->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    m_window->GetContentView()->AddSubview(m_textView);
    m_window->Hide();
}

MarkerController::~MarkerController()
{
    ClearTimer();
    m_window->Hide();
}

void MarkerController::MoveToTopLeft(double x, double y)
{
    // One move at a time: positions that arrive meanwhile are dropped, so
    // the marker jumps to the latest accepted one instead of trailing.
    int idle = 0;
    if (!m_windowLock.compare_exchange_strong(idle, 1))
    {
        return;
    }
    std::shared_ptr<MarkerController> self = shared_from_this();
    PostToServerMainThread([self, x, y] { self->DoMoveToTopLeft(x, y); });
}

void MarkerController::DoMoveToTopLeft(double x, double y)
{
    klplatform::WindowFrame frame = m_window->GetFrame();
    frame.x = x - kLeftOffset;
    frame.y = y + kUpOffset - frame.height;
    m_window->SetFrame(frame);
    m_window->Show();
    --m_windowLock;
}

void MarkerController::HideAfterTime(int milliseconds)
{
    MakeTimer(milliseconds);
}

void MarkerController::MakeTimer(int milliseconds)
{
    ClearTimer();
    std::weak_ptr<MarkerController> weakSelf = weak_from_this();
    auto timer = m_timers->Start(std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds),
                                 [weakSelf]
                                 {
                                     if (const auto self = weakSelf.lock())
                                     {
                                         self->HideMarker();
                                     }
                                 });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timer = std::move(timer);
}

void MarkerController::ClearTimer()
{
    std::unique_ptr<GuiTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        timer = std::move(m_timer);
    }
    if (timer)
    {
        timer->Cancel();
    }
}

void MarkerController::HideMarker()
{
    m_window->Hide();
}

void MarkerController::SetMarkerText(const std::wstring& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_markerText = text;
    }
    ResizeMarkerWindow();
}

std::wstring MarkerController::GetMarkerText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_markerText;
}

void MarkerController::ResizeMarkerWindow()
{
    const std::wstring text = GetMarkerText();
    const auto size = klplatform::TextMetrics::Measure(text, 0);
    klplatform::WindowFrame frame = m_window->GetFrame();
    // The window keeps its top left corner while it fits the new text.
    const double top = frame.y + frame.height;
    frame.width = size.first;
    frame.height = size.second;
    frame.y = top - frame.height;
    m_window->SetFrame(frame);
    m_textView->SetFrame({0, 0, frame.width, frame.height});
    m_textView->SetText(klhelper::WStringToUtf8(text));
}

}  // namespace klgui
