#include "gui/mainwindow/selection/ApplicationSelectionView.h"

#include <unistd.h>

#include <json/json.h>

#include "app/environment/KLLogging.h"
#include "app/ui/Translation.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/selection/RectText.h"
#include "platform/application/windows/OnScreenWindows.h"
#include "settings/json/JsonText.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace klgui
{
namespace
{

constexpr double kSelectingOpacity = 0.1;

// Whether the point lies in the rectangle (window-server coordinates: the
// left and top edges belong to it).
bool RectHoldsPoint(const klplatform::WindowFrame& rect, const klplatform::ViewPoint& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y &&
           point.y < rect.y + rect.height;
}

// The translated format with the application's name filled in.
std::wstring SelectionText(const std::string& appName)
{
    return klui::StringWithFormatId(L"IDS_APPLICATIONSELECTION_SELECTION_TEXT",
                                    {klhelper::Utf8ToWString(appName)});
}

}  // namespace

std::shared_ptr<ApplicationSelectionView> ApplicationSelectionView::Create(
    const klplatform::WindowFrame& frame,
    std::shared_ptr<klplatform::DistributedNotificationCenter> center)
{
    auto view = std::make_shared<ApplicationSelectionView>(frame);
    view->Observe(std::move(center));
    return view;
}

ApplicationSelectionView::ApplicationSelectionView(const klplatform::WindowFrame& frame)
    : HeadlessView("Application selection")
{
    SetFrame(frame);
    Reset();
}

ApplicationSelectionView::~ApplicationSelectionView()
{
    if (m_center)
    {
        m_center->RemoveObserver(m_updateObserver);
    }
    NotificationCenter::DefaultCenter().RemoveObserver(m_selectingObserver);
}

void ApplicationSelectionView::Observe(
    std::shared_ptr<klplatform::DistributedNotificationCenter> center)
{
    const std::weak_ptr<ApplicationSelectionView> weak =
        std::static_pointer_cast<ApplicationSelectionView>(shared_from_this());
    m_center = std::move(center);
    if (m_center)
    {
        m_updateObserver =
            m_center->AddObserver(kUpdateNotification,
                                  [weak](const std::string&, const std::string& payload)
                                  {
                                      if (const auto self = weak.lock())
                                      {
                                          self->UpdateAppRects(payload);
                                      }
                                  });
    }
    else
    {
        klhelper::Log(
            L"ApplicationSelectionView: no notifications from other processes, the "
            L"picked application's windows are not followed",
            klhelper::LogLevelWarning);
    }
    m_selectingObserver =
        NotificationCenter::DefaultCenter().AddObserver(kSelectingChanged,
                                                        [weak](const Notification& notification)
                                                        {
                                                            if (const auto self = weak.lock())
                                                            {
                                                                self->UpdateSelecting(notification);
                                                            }
                                                        });
}

std::optional<std::vector<std::string>> ApplicationSelectionView::AppRectsFromPayload(
    const std::string& payload)
{
    Json::Value userInfo;
    if (!klhelper::ReadJsonText(payload, userInfo) || !userInfo.isObject())
    {
        return std::nullopt;
    }
    const Json::Value& entry = userInfo[kUpdateNotification];
    if (!entry.isArray())
    {
        return std::nullopt;
    }
    std::vector<std::string> rects;
    for (const Json::Value& each : entry)
    {
        if (each.isString() && RectFromString(each.asString()))
        {
            rects.push_back(each.asString());
        }
    }
    return rects;
}

bool ApplicationSelectionView::IsSelecting() const
{
    const auto lock = ViewTreeLock();
    return m_selecting;
}

void ApplicationSelectionView::SetSelecting(bool selecting)
{
    {
        const auto lock = ViewTreeLock();
        if (m_selecting == selecting)
        {
            return;
        }
        m_selecting = selecting;
        m_ignoresMouseEvents = !selecting;
        m_backgroundOpacity = selecting ? kSelectingOpacity : 0;
    }
    Redraw();
    // Every overlay hears it; each passes it on only when it changed, so the
    // posting ends once all of them hold the value.
    NotificationCenter::DefaultCenter().Post(kSelectingChanged, {{kSelectingChanged, selecting}});
}

void ApplicationSelectionView::Reset()
{
    const auto lock = ViewTreeLock();
    m_appRects.clear();
    m_appName.clear();
    m_appPID = 0;
}

void ApplicationSelectionView::SelectApp()
{
    std::string name;
    std::int32_t pid = 0;
    {
        const auto lock = ViewTreeLock();
        name = m_appName;
        pid = m_appPID;
    }
    if (const auto defaults = ::KLUserDefaults::GetKLUserDefaults())
    {
        defaults->SetInteger(pid, kPickedPIDKey);
    }
    KLLogging::SharedInstance()->LogWithFormat("ApplicationSelection selecting %s (PID:%d)",
                                               name.c_str(), pid);
    SetSelecting(false);
}

std::int64_t ApplicationSelectionView::OwnWindowNumber() const
{
    const auto window = GetWindow();
    return window ? window->GetNumber() : 0;
}

std::int32_t ApplicationSelectionView::AppPIDOnPosition(const klplatform::ViewPoint& point)
{
    for (const klplatform::OnScreenWindow& window :
         klplatform::OnScreenWindowsBelow(OwnWindowNumber()))
    {
        if (!RectHoldsPoint(window.bounds, point))
        {
            continue;
        }
        if (window.ownerPID == static_cast<std::int32_t>(::getpid()) ||
            window.ownerName == kOwnerWindowServer)
        {
            return 0;
        }
        const auto lock = ViewTreeLock();
        m_appName = window.ownerName;
        return window.ownerPID;
    }
    return 0;
}

bool ApplicationSelectionView::CollectWindowsWithPID(std::int32_t pid)
{
    std::vector<std::string> collected;
    for (const klplatform::OnScreenWindow& window :
         klplatform::OnScreenWindowsBelow(OwnWindowNumber()))
    {
        if (window.ownerPID == pid)
        {
            collected.push_back(StringFromRect(window.bounds));
        }
    }
    ReplaceAppRects(collected);
    return !collected.empty();
}

void ApplicationSelectionView::ReplaceAppRects(const std::vector<std::string>& rects)
{
    std::vector<std::pair<std::string, klplatform::WindowFrame>> parsed;
    for (const std::string& text : rects)
    {
        if (const auto rect = RectFromString(text))
        {
            parsed.emplace_back(text, *rect);
        }
    }
    std::vector<std::string> kept;
    for (const auto& [text, rect] : parsed)
    {
        bool inside = false;
        for (const auto& [otherText, other] : parsed)
        {
            if (otherText != text && RectContainsRect(other, rect))
            {
                inside = true;
                break;
            }
        }
        if (!inside)
        {
            kept.push_back(text);
        }
    }
    const auto lock = ViewTreeLock();
    m_appRects = std::move(kept);
}

void ApplicationSelectionView::UpdateAppRects(const std::string& payload)
{
    if (const auto rects = AppRectsFromPayload(payload))
    {
        ReplaceAppRects(*rects);
        Redraw();
    }
}

void ApplicationSelectionView::UpdateSelecting(const Notification& notification)
{
    const auto entry = notification.userInfo.find(kSelectingChanged);
    if (entry == notification.userInfo.end())
    {
        return;
    }
    if (const bool* selecting = std::any_cast<bool>(&entry->second))
    {
        SetSelecting(*selecting);
    }
}

std::vector<std::string> ApplicationSelectionView::GetAppRects() const
{
    const auto lock = ViewTreeLock();
    return m_appRects;
}

std::string ApplicationSelectionView::GetAppName() const
{
    const auto lock = ViewTreeLock();
    return m_appName;
}

std::int32_t ApplicationSelectionView::GetAppPID() const
{
    const auto lock = ViewTreeLock();
    return m_appPID;
}

bool ApplicationSelectionView::IgnoresMouseEvents() const
{
    const auto lock = ViewTreeLock();
    return m_ignoresMouseEvents;
}

double ApplicationSelectionView::GetBackgroundOpacity() const
{
    const auto lock = ViewTreeLock();
    return m_backgroundOpacity;
}

bool ApplicationSelectionView::IsPointingHandShown() const
{
    const auto lock = ViewTreeLock();
    return m_pointingHand;
}

ApplicationSelectionView::Drawing ApplicationSelectionView::DrawRect() const
{
    // The window's frame before the tree's lock: a printing window holds its
    // own lock first, then the tree's.
    const auto window = GetWindow();
    const klplatform::WindowFrame windowFrame =
        window ? window->GetFrame() : klplatform::WindowFrame{};
    const auto lock = ViewTreeLock();
    Drawing drawing;
    const klplatform::WindowFrame bounds = GetFrame();
    if (m_appRects.empty())
    {
        if (m_selecting)
        {
            drawing.text =
                std::make_pair(klui::TLC(L"IDS_APPLICATIONSELECTION_WIDGET_MENU_ITEM"),
                               klplatform::WindowFrame{0, 0, bounds.width, bounds.height});
        }
        return drawing;
    }
    drawing.dimmed = m_selecting;
    for (auto it = m_appRects.rbegin(); it != m_appRects.rend(); ++it)
    {
        const auto rect = RectFromString(*it);
        if (!rect)
        {
            continue;
        }
        klplatform::WindowFrame inWindow = klplatform::WindowServerToScreen(*rect);
        inWindow.x -= windowFrame.x;
        inWindow.y -= windowFrame.y;
        drawing.frames.push_back(inWindow);
        if (m_selecting)
        {
            drawing.text = std::make_pair(SelectionText(m_appName), inWindow);
        }
    }
    return drawing;
}

void ApplicationSelectionView::MouseEntered()
{
    const auto lock = ViewTreeLock();
    if (m_selecting)
    {
        m_pointingHand = true;
    }
}

void ApplicationSelectionView::MouseExited()
{
    if (!IsSelecting())
    {
        return;
    }
    {
        const auto lock = ViewTreeLock();
        m_pointingHand = false;
    }
    Reset();
    Redraw();
}

void ApplicationSelectionView::MouseMoved(const klplatform::ViewPoint&)
{
    if (!IsSelecting())
    {
        return;
    }
    Reset();
    // The pointer on the screen, in the window server's coordinates.
    const klplatform::ViewPoint onScreen = klplatform::PointerLocation();
    const klplatform::WindowFrame point =
        klplatform::ScreenToWindowServer({onScreen.x, onScreen.y, 0, 0});
    const std::int32_t pid = AppPIDOnPosition({point.x, point.y});
    if (pid != 0)
    {
        const bool found = CollectWindowsWithPID(pid);
        const auto lock = ViewTreeLock();
        m_appPID = found ? pid : 0;
    }
    Redraw();
}

bool ApplicationSelectionView::MouseClicked(const klplatform::ViewPoint&)
{
    if (!IsSelecting())
    {
        return false;
    }
    {
        const auto lock = ViewTreeLock();
        m_pointingHand = false;
    }
    SelectApp();
    Redraw();
    return true;
}

// Printed under the window's lock: nothing here may ask the window.
std::optional<std::pair<std::string, std::string>> ApplicationSelectionView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::string value = m_selecting ? "selecting" : "picked";
    if (m_appRects.empty())
    {
        if (m_selecting)
        {
            value +=
                ", \"" +
                klhelper::WStringToUtf8(klui::TLC(L"IDS_APPLICATIONSELECTION_WIDGET_MENU_ITEM")) +
                "\"";
        }
        return std::make_pair(GetKind(), value);
    }
    if (m_selecting)
    {
        value += ", dimmed";
    }
    std::string frames;
    for (const auto& rect : m_appRects)
    {
        frames += (frames.empty() ? "" : "; ") + rect;
    }
    value += ", frames " + frames;
    if (m_selecting)
    {
        value += ", \"" + klhelper::WStringToUtf8(SelectionText(m_appName)) + "\"";
    }
    return std::make_pair(GetKind(), value);
}

}  // namespace klgui
