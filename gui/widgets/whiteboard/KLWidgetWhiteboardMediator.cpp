#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/display/MonitorInfo.h"
#include "app/ui/ModifierKeys.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigItem.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/ISettings.h"

namespace klgui
{
namespace whiteboard_mediator
{

constexpr char kDeleteCharacter = 127;
constexpr wchar_t kBackspace = L'\b';

int CurrentMonitorSetting()
{
    const auto settings = klshared::GetUserSettings();
    return settings ? settings->GetInt(klshared::UserSettingsKeys::Current_Monitor) : 0;
}

std::int32_t Truncated(double value)
{
    return static_cast<std::int32_t>(std::trunc(value));
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace whiteboard_mediator

using namespace whiteboard_mediator;

KLWidgetWhiteboardMediator::KLWidgetWhiteboardMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_WHITEBOARD_TITLE")
{
}

KLWidgetWhiteboardMediator::~KLWidgetWhiteboardMediator()
{
    if (m_overlayWindowController)
    {
        m_overlayWindowController->GetWindow().SetMediator(nullptr);
        m_overlayWindowController->GetWindow().Close();
    }
}

std::shared_ptr<CKLWidgetWhiteboardMac> KLWidgetWhiteboardMediator::LockWidget() const
{
    return std::dynamic_pointer_cast<CKLWidgetWhiteboardMac>(GetWidgetView());
}

std::weak_ptr<CKLWidgetWhiteboardMac> KLWidgetWhiteboardMediator::WhiteboardWidgetPtr() const
{
    return LockWidget();
}

std::shared_ptr<KLWidgetWhiteboardViewController>
KLWidgetWhiteboardMediator::WhiteboardViewController() const
{
    return std::dynamic_pointer_cast<KLWidgetWhiteboardViewController>(GetController());
}

KLWidgetWhiteboardOverlayWindow* KLWidgetWhiteboardMediator::OverlayWindow() const
{
    return m_overlayWindowController ? &m_overlayWindowController->GetWindow() : nullptr;
}

std::shared_ptr<KLWidgetWhiteboardOverlayView> KLWidgetWhiteboardMediator::OverlayView() const
{
    const KLWidgetWhiteboardOverlayWindow* window = OverlayWindow();
    return window ? window->GetOverlayView() : nullptr;
}

bool KLWidgetWhiteboardMediator::ToggleWhiteboardState()
{
    const auto widget = LockWidget();
    if (!widget)
    {
        return false;
    }
    const bool switchOn = widget->GetViewMode() != IKLWidgetWhiteboard::kViewModeActive;
    widget->SetViewMode(switchOn ? IKLWidgetWhiteboard::kViewModeActive
                                 : IKLWidgetWhiteboard::kViewModeHidden);
    widget->SendWhiteboardState(widget->GetViewMode());
    return switchOn;
}

void KLWidgetWhiteboardMediator::ShowOverlay()
{
    if (!m_overlayWindowController)
    {
        m_overlayWindowController = std::make_unique<KLWidgetWhiteboardOverlayWindowController>();
        m_overlayWindowController->GetWindow().SetMediator(this);
    }
    KLWidgetWhiteboardOverlayWindow& window = m_overlayWindowController->GetWindow();
    if (const auto frame = OverlayWindowFrame())
    {
        window.SetFrame(*frame);
    }
    window.GetOverlayView()->SetCurrentMonitor(CurrentMonitorSetting());
    // The overlay takes the mouse only while a drawing tool is selected.
    const auto widget = LockWidget();
    window.SetIgnoresMouseEvents(!widget || !widget->IsToolSelected());
    window.Show();
}

void KLWidgetWhiteboardMediator::SetWhiteboardOverlayVisible(bool visible)
{
    if (visible)
    {
        ShowOverlay();
    }
    else if (m_overlayWindowController)
    {
        m_overlayWindowController->GetWindow().Close();
    }
}

bool KLWidgetWhiteboardMediator::HasRightForStreamType(std::uint32_t subject,
                                                       std::uint32_t rightBits) const
{
    const auto widget = LockWidget();
    return widget && widget->HasRight(subject, rightBits);
}

bool KLWidgetWhiteboardMediator::HasRightToCreateOverlay() const
{
    return HasRightForStreamType(IKLWidgetWhiteboard::kOverlayRight,
                                 IKLWidgetWhiteboard::kRightBits);
}

bool KLWidgetWhiteboardMediator::HasRightToDraw() const
{
    return HasRightForStreamType(IKLWidgetWhiteboard::kDrawRight, IKLWidgetWhiteboard::kRightBits);
}

bool KLWidgetWhiteboardMediator::IsWhiteboardActivated() const
{
    return HasRightForStreamType(IKLWidgetWhiteboard::kActivatedRight,
                                 IKLWidgetWhiteboard::kRightBits);
}

bool KLWidgetWhiteboardMediator::IsVideoChat() const
{
    const auto widget = LockWidget();
    const auto manager = widget ? widget->GetParticipantManager() : nullptr;
    return manager && manager->HasParticipant(widget->GetMyParticipantIdentifier()) &&
           (manager->GetModeFlags() & CKLWidgetWhiteboardMac::kVideoChatModeMask) ==
               CKLWidgetWhiteboardMac::kVideoChatMode;
}

bool KLWidgetWhiteboardMediator::IsSpectator() const
{
    const auto widget = LockWidget();
    return widget && widget->GetRenderCommandGenerator() && !widget->GetLocalRenderer();
}

bool KLWidgetWhiteboardMediator::IsWhiteboardRemoteControl() const
{
    const auto widget = LockWidget();
    return widget && widget->IsWhiteboardRemoteControl();
}

int KLWidgetWhiteboardMediator::ViewMode() const
{
    const auto widget = LockWidget();
    return widget ? widget->GetViewMode() : -1;
}

std::optional<klplatform::WindowFrame> KLWidgetWhiteboardMediator::OverlayWindowFrame() const
{
    const auto widget = LockWidget();
    const auto monitors = klshared::CMonitorInfo::GetInstance();
    if (!widget || !monitors)
    {
        return std::nullopt;
    }
    const auto first = monitors->GetMonitorInfoByIndex(0);
    const auto shown = monitors->GetShownMonitorInfo();
    if (!first || !shown)
    {
        return std::nullopt;
    }
    const CRect virtualScreen = monitors->GetVirtualScreenRect();
    const CRect rect = widget->GetMonitorRect();
    const CPoint offset = widget->GetMonitorOffset();
    klplatform::WindowFrame frame;
    frame.x = static_cast<double>(offset.x) + virtualScreen.left;
    frame.y = static_cast<double>(first->bounds.Height()) - shown->bounds.bottom;
    frame.width = static_cast<double>(rect.Width());
    frame.height = static_cast<double>(rect.Height());
    return frame;
}

void KLWidgetWhiteboardMediator::MonitorChanged()
{
    const auto widget = LockWidget();
    const auto monitors = klshared::CMonitorInfo::GetInstance();
    const auto shown = monitors ? monitors->GetShownMonitorInfo() : nullptr;
    if (!widget || !shown || !monitors->GetMonitorInfoByIndex(0))
    {
        // Without both monitors the overlay keeps its frame.
        return;
    }
    const CRect virtualScreen = monitors->GetVirtualScreenRect();
    const CRect& bounds = shown->bounds;
    widget->SetMonitorOffset(
        CPoint(bounds.left - virtualScreen.left, bounds.top - virtualScreen.top));
    widget->SetMonitorRect(CRect(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top));
    if (KLWidgetWhiteboardOverlayWindow* window = OverlayWindow(); window && window->IsVisible())
    {
        window->Close();
        if (const auto frame = OverlayWindowFrame())
        {
            window->SetFrame(*frame);
        }
        window->GetOverlayView()->SetCurrentMonitor(CurrentMonitorSetting());
        window->Show();
    }
}

int KLWidgetWhiteboardMediator::ToolType() const
{
    const auto widget = LockWidget();
    const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr;
    return generator ? generator->GetToolType() : -1;
}

void KLWidgetWhiteboardMediator::MouseDown(WhiteboardPoint point)
{
    const auto widget = LockWidget();
    if (const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr)
    {
        const CPoint converted = ConvertPointFromMac(point);
        generator->MouseDown(converted.x, converted.y);
    }
}

void KLWidgetWhiteboardMediator::MouseDragged(WhiteboardPoint point)
{
    const auto widget = LockWidget();
    if (const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr)
    {
        const CPoint converted = ConvertPointFromMac(point);
        generator->MouseDragged(converted.x, converted.y);
    }
}

void KLWidgetWhiteboardMediator::MouseUp(WhiteboardPoint point)
{
    const auto widget = LockWidget();
    if (const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr)
    {
        const CPoint converted = ConvertPointFromMac(point);
        generator->MouseUp(converted.x, converted.y);
    }
}

void KLWidgetWhiteboardMediator::KeyDown(const klplatform::KeyInput& key)
{
    if (key.characters.empty())
    {
        return;
    }
    const std::wstring text = key.characters.front() == kDeleteCharacter
                                  ? std::wstring(1, kBackspace)
                                  : klhelper::Utf8ToWString(key.characters);
    const auto widget = LockWidget();
    if (const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr)
    {
        generator->KeyDown(text);
    }
}

void KLWidgetWhiteboardMediator::DeactivateTextInput()
{
    if (const auto view = OverlayView())
    {
        view->DeactivateTextInput();
    }
}

CPoint KLWidgetWhiteboardMediator::ConvertPointFromMac(WhiteboardPoint point) const
{
    const auto widget = LockWidget();
    const CRect rect = widget ? widget->GetMonitorRect() : CRect();
    const CPoint offset = widget ? widget->GetMonitorOffset() : CPoint();
    return CPoint(Truncated(point.x) + offset.x,
                  (rect.bottom - rect.top) - Truncated(point.y) + offset.y);
}

WhiteboardPoint KLWidgetWhiteboardMediator::ConvertPointToMac(CPoint point) const
{
    const auto widget = LockWidget();
    const CRect rect = widget ? widget->GetMonitorRect() : CRect();
    const CPoint offset = widget ? widget->GetMonitorOffset() : CPoint();
    // In floating point: a partner's points may lie anywhere in 32 bits,
    // where the integers' differences would overflow.
    WhiteboardPoint converted;
    converted.x = static_cast<double>(point.x) - offset.x;
    converted.y = static_cast<double>(rect.bottom) - (static_cast<double>(point.y) - offset.y);
    return converted;
}

std::string KLWidgetWhiteboardMediator::ParticipantIdentifierToString(
    const klhelper::ParticipantIdentifier& participant) const
{
    return std::to_string(static_cast<long long>(participant.ToInt64()));
}

std::unique_ptr<KLWidgetWhiteboardToolConfigItem> KLWidgetWhiteboardMediator::ToolConfigItemForType(
    int tool) const
{
    const auto widget = LockWidget();
    if (!widget)
    {
        return nullptr;
    }
    return std::make_unique<KLWidgetWhiteboardToolConfigItem>(tool,
                                                              widget->GetToolProperties(tool));
}

void KLWidgetWhiteboardMediator::SetConfigItem(const KLWidgetWhiteboardToolConfigItem& item)
{
    SetToolType(item.GetToolType());
}

void KLWidgetWhiteboardMediator::SetToolType(int tool)
{
    const auto widget = LockWidget();
    if (!widget)
    {
        return;
    }
    widget->SetToolType(tool);
    widget->NotifyToolChanged(tool);
    if (KLWidgetWhiteboardOverlayWindow* window = OverlayWindow())
    {
        window->SetIgnoresMouseEvents(!widget->IsToolSelected());
    }
}

void KLWidgetWhiteboardMediator::ClearOverlay()
{
    if (const auto view = OverlayView())
    {
        view->Clear();
    }
}

void KLWidgetWhiteboardMediator::SaveOverlay()
{
    if (const auto widget = LockWidget())
    {
        widget->RequestScreenshot(klui::GetCurrentModifierFlags() == klui::GetControlKeyMask());
    }
}

bool KLWidgetWhiteboardMediator::SaveScreenshot(const ScreenshotPicture& picture)
{
    if (const auto widget = LockWidget())
    {
        widget->SetToolType(Whiteboard::kCursor);
    }
    if (const auto controller = WhiteboardViewController())
    {
        controller->ActivateCursor();
    }
    // The core handed over only an answer whose pixels fill the picture.
    const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(picture.width)} *
                                static_cast<std::uint32_t>(picture.height) * 4;
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() != bytes)
    {
        klhelper::Log(L"Buffer dimensions invalid when getting buffer from desktop.",
                      klhelper::LogLevelError);
        return false;
    }
    klplatform::SavePanel::Options options;
    options.fileName = kScreenshotFileName;
    std::string path;
    if (klplatform::SavePanel::Shared().RunModal(options, path) != klplatform::SavePanel::kOK ||
        path.empty())
    {
        return false;
    }
    if (!EndsWith(path, kScreenshotExtension))
    {
        path += kScreenshotExtension;
    }
    std::vector<std::uint8_t> pixels = picture.pixels;
    const klshared::CBitmapBuffer bitmap(
        pixels.data(), static_cast<std::uint32_t>(picture.width),
        static_cast<std::uint32_t>(picture.height), 32,
        static_cast<std::uint32_t>(picture.width) * 4,
        {static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height)},
        klshared::CBitmapBuffer::ColorFormat::Default);
    return klshared::WriteBitmapAsPng(bitmap, path);
}

void KLWidgetWhiteboardMediator::UpdateState()
{
    const auto widget = LockWidget();
    const auto generator = widget ? widget->GetRenderCommandGenerator() : nullptr;
    if (const auto controller = WhiteboardViewController())
    {
        controller->SetWhiteboardEnabled(generator && generator->IsEnabled());
        controller->RefreshToolLines();
    }
}

}  // namespace klgui
