#include "gui/mainwindow/ads/HeadlessAdDisplayPoint.h"

#include <atomic>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/files/LoadFileFromURL.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "gui/mainwindow/ads/AdPageText.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/mainwindow/dialogs/RecordValueView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

constexpr int kDefaultLoadSeconds = 30;
constexpr int kHttpOK = 200;
constexpr klplatform::WindowFrame kWindowFrame = {0, 0, 560, 440};

const char* const kLoading = "loading";
const char* const kReady = "ready";
const char* const kShown = "shown";
const char* const kFailed = "failed";
const char* const kClosed = "closed";
const char* const kMarkedToBeDeleted = "marked to be deleted";

std::string ActionTitle(int index)
{
    return "Action " + std::to_string(index);
}

}  // namespace

// The loaded page: ready after a 200 answer; presenting it shows the window.
class HeadlessAdDisplayPoint::Page : public IAdContent
{
public:
    explicit Page(std::weak_ptr<HeadlessAdDisplayPoint> owner) : m_owner(std::move(owner)) {}

    void Present() override
    {
        if (const auto owner = m_owner.lock())
        {
            owner->Present();
        }
    }
    bool IsReady() const override { return m_ready; }
    void SetReady(bool ready) { m_ready = ready; }

private:
    const std::weak_ptr<HeadlessAdDisplayPoint> m_owner;
    std::atomic<bool> m_ready{false};
};

std::shared_ptr<HeadlessAdDisplayPoint> HeadlessAdDisplayPoint::Create(int id,
                                                                       const std::wstring& address,
                                                                       int place, Handler handler)
{
    std::shared_ptr<HeadlessAdDisplayPoint> point(
        new HeadlessAdDisplayPoint(id, address, place, std::move(handler)));
    point->m_page = std::make_shared<Page>(point);
    point->SetContent(point->m_page);
    const std::weak_ptr<HeadlessAdDisplayPoint> weak = point;
    point->m_window->SetCloseHandler(
        [weak]
        {
            if (const auto alive = weak.lock())
            {
                alive->Close();
            }
        });
    return point;
}

HeadlessAdDisplayPoint::HeadlessAdDisplayPoint(int id, const std::wstring& address, int place,
                                               Handler handler)
    : CAdDisplayPoint(id, place, SplitAddress(address), handler.requested),
      m_handler(std::move(handler)),
      m_window(klplatform::HeadlessWindow::Create("In-app message " + std::to_string(place)))
{
    BuildViews();
    m_addressView->SetText(klhelper::WStringToUtf8(GetAddress()));
    SetPresentable(true);
    SetSelectable(true);
}

void HeadlessAdDisplayPoint::BuildViews()
{
    m_window->SetFrame(kWindowFrame);
    const auto stack = AddDialogStack(*m_window, 10);
    // The address and the load state print first, as they always did; the
    // page's own title and text print nothing.
    m_addressView =
        std::make_shared<klplatform::TextView>("Page", "", klplatform::TextStyle::Caption);
    m_addressView->SetSelectable(true);
    stack->AddArranged(m_addressView, klplatform::ViewAlignment::Fill);
    m_stateValue = std::make_shared<RecordValueView>("State");
    stack->AddArranged(m_stateValue);
    m_titleView = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Headline);
    m_titleView->SetWraps(true);
    stack->AddArranged(m_titleView, klplatform::ViewAlignment::Fill);
    m_textView = std::make_shared<klplatform::TextView>();
    m_textView->SetWraps(true);
    m_textView->SetSelectable(true);
    auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    scroll->AddSubview(m_textView);
    stack->AddArranged(scroll, klplatform::ViewAlignment::Fill);
}

HeadlessAdDisplayPoint::~HeadlessAdDisplayPoint()
{
    JoinLoad();
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

std::string HeadlessAdDisplayPoint::GetState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void HeadlessAdDisplayPoint::SetState(const std::string& state)
{
    // The window says it first: whoever reads the state finds it there.
    m_stateValue->SetValue(state);
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

void HeadlessAdDisplayPoint::SetToBeDeleted()
{
    CAdDisplayPoint::SetToBeDeleted();
    SetState(kMarkedToBeDeleted);
}

bool HeadlessAdDisplayPoint::Load(bool /*flag*/)
{
    JoinLoad();
    m_page->SetReady(false);
    const std::wstring address = GetAddress();
    m_addressView->SetText(klhelper::WStringToUtf8(address));
    SetState(kLoading);
    const int milliseconds = m_handler.loadTimeout ? m_handler.loadTimeout() : 0;
    const int seconds = milliseconds > 0 ? (milliseconds + 999) / 1000 : kDefaultLoadSeconds;
    const std::weak_ptr<HeadlessAdDisplayPoint> weak = shared_from_this();
    auto load = std::make_shared<klhelper::CThread>(
        [weak, address, seconds]
        {
            std::string body;
            int status = 0;
            klhelper::LoadFileFromURL(address, body, seconds, &status);
            const bool ready = status == kHttpOK;
            // Read here, off the main thread: a page may be long.
            auto page = std::make_shared<AdPageText>(ready ? AdPageText::Read(body) : AdPageText());
            const auto deliver = [weak, ready, page]
            {
                if (const auto alive = weak.lock())
                {
                    alive->Loaded(ready, *page);
                }
            };
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->PostAsync(deliver);
            }
            else
            {
                deliver();
            }
        });
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_load = load;
    }
    load->Start();
    return true;
}

void HeadlessAdDisplayPoint::Loaded(bool ready, const AdPageText& page)
{
    if (!ready)
    {
        klhelper::Log(klhelper::LogFormat(L"TAF: page of DP=%1%, %2% could not be loaded") %
                          GetDisplayPoint() % GetId(),
                      klhelper::LogLevelWarning);
        SetState(kFailed);
        // The next LoadAndShow gives way to the fallback's own text.
        SetSkipNextLoad(true);
        if (const Function fallback = TakeFallback())
        {
            fallback();
        }
        return;
    }
    m_titleView->SetText(page.title);
    m_textView->SetText(page.text);
    m_page->SetReady(true);
    SetState(kReady);
    bool show = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        show = std::exchange(m_showWhenReady, false);
    }
    if (show)
    {
        Show(true);
    }
}

bool HeadlessAdDisplayPoint::Display(bool flag)
{
    if (m_page->IsReady())
    {
        Present();
        return true;
    }
    if (!flag)
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_showWhenReady = true;
    }
    return false;
}

void HeadlessAdDisplayPoint::UpdateButtons()
{
    std::vector<klplatform::HeadlessWindow::Button> buttons;
    const std::weak_ptr<HeadlessAdDisplayPoint> weak = shared_from_this();
    for (const int index : GetButtonIndexes())
    {
        klplatform::HeadlessWindow::Button button;
        button.title = ActionTitle(index);
        button.action = [weak, index]
        {
            const auto alive = weak.lock();
            if (!alive)
            {
                return;
            }
            const Function callback = alive->GetButtonCallback(index);
            alive->Close();
            if (callback)
            {
                callback();
            }
        };
        buttons.push_back(std::move(button));
    }
    m_window->SetButtons(std::move(buttons));
}

void HeadlessAdDisplayPoint::Present()
{
    UpdateButtons();
    SetPresented(true);
    if (m_handler.setPlaceSuppressed)
    {
        m_handler.setPlaceSuppressed(GetDisplayPoint(), 1);
    }
    m_window->Show();
    // Last: whoever waits for "shown" finds the window shown and the place
    // suppressed.
    if (!IsToBeDeleted())
    {
        SetState(kShown);
    }
}

void HeadlessAdDisplayPoint::Close()
{
    const bool wasShown = IsPresented();
    SetPresented(false);
    m_window->Hide();
    if (wasShown && m_handler.setPlaceSuppressed)
    {
        m_handler.setPlaceSuppressed(GetDisplayPoint(), 0);
    }
    SetState(kClosed);
    JoinLoad();
}

void HeadlessAdDisplayPoint::JoinLoad()
{
    std::shared_ptr<klhelper::CThread> load;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        load = std::move(m_load);
    }
    if (load && !load->IsOwnThread())
    {
        load->Join();
    }
}

}  // namespace klgui
