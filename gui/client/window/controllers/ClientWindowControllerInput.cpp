// The remote-control window's input: clicks, typed text, pointer and keys
// sent to the partner, and the snapshot of its screen.
#include "gui/client/window/controllers/ClientWindowController.h"

#include <cmath>
#include <string>

#include "codec/imaging/PngFile.h"
#include "codec/keyboard/KeyCommandBridge.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

#include "gui/client/screen/view/ClientViewMediator.h"

#include "gui/client/window/remote/ClientWindowMediator.h"

#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klgui
{
namespace
{

using Keys = ClientRemoteProperties;

// The window system's event type of a pointer input, with the buttons
// held (the input's own button among them when it goes down).
void SetPointerEventType(const klplatform::PointerInput& input, int heldButtons,
                         LocalMouseEvent& event)
{
    using Kind = klplatform::PointerInput::Kind;
    using Buttons = klplatform::PointerInput;
    const bool down = input.kind == Kind::Down;
    switch (input.kind)
    {
        case Kind::Move:
            // The window system reports a move with a button held as a drag
            // with that button, the left one first.
            if ((heldButtons & Buttons::kLeftButton) != 0)
            {
                event.type = LocalMouseEvent::LeftDragged;
            }
            else if ((heldButtons & Buttons::kRightButton) != 0)
            {
                event.type = LocalMouseEvent::RightDragged;
            }
            else if ((heldButtons & Buttons::kMiddleButton) != 0)
            {
                event.type = LocalMouseEvent::OtherDragged;
                event.buttonNumber = 2;
            }
            else
            {
                event.type = LocalMouseEvent::Moved;
            }
            break;
        case Kind::Down:
        case Kind::Up:
            if (input.button == klplatform::PointerInput::kLeftButton)
            {
                event.type = down ? LocalMouseEvent::LeftDown : LocalMouseEvent::LeftUp;
            }
            else if (input.button == klplatform::PointerInput::kRightButton)
            {
                event.type = down ? LocalMouseEvent::RightDown : LocalMouseEvent::RightUp;
            }
            else
            {
                event.type = down ? LocalMouseEvent::OtherDown : LocalMouseEvent::OtherUp;
                event.buttonNumber =
                    input.button == klplatform::PointerInput::kMiddleButton ? 2 : 3;
            }
            break;
        case Kind::Wheel:
            event.type = LocalMouseEvent::ScrollWheel;
            (input.horizontal ? event.scrollingDeltaX : event.scrollingDeltaY) = input.wheelDelta;
            break;
    }
}

}  // namespace

bool ClientWindowController::ViewPointToBitmap(double x, double y, double& bitmapX,
                                               double& bitmapY) const
{
    const WindowSize bitmap = GetRemoteDesktopSize();
    const WindowSize view = GetViewSize();
    if (bitmap.width <= 0 || bitmap.height <= 0 || view.width <= 0 || view.height <= 0 || x < 0 ||
        y < 0 || x >= view.width || y >= view.height)
    {
        return false;
    }
    if (GetScalingMode() == kActualPixels)
    {
        bitmapX = x;
        bitmapY = y + (bitmap.height - view.height);
        return true;
    }
    bitmapX = std::floor(x * bitmap.width / view.width);
    bitmapY = std::floor(y * bitmap.height / view.height);
    return true;
}

// The model's click is a point of its view of the partner's screen (scaled
// to the view size, or at actual pixels), from the view's bottom left.
bool ClientWindowController::ClickAt(double x, double y)
{
    double bitmapX = 0;
    double bitmapY = 0;
    if (!ViewPointToBitmap(x, y, bitmapX, bitmapY))
    {
        klhelper::Log(L"ClientWindowController: no click outside the remote screen",
                      klhelper::LogLevelWarning);
        return false;
    }
    klplatform::PointerInput press;
    press.kind = klplatform::PointerInput::Kind::Down;
    press.button = klplatform::PointerInput::kLeftButton;
    press.x = bitmapX;
    press.y = bitmapY;
    if (!SendPointer(press))
    {
        return false;
    }
    klplatform::PointerInput release = press;
    release.kind = klplatform::PointerInput::Kind::Up;
    return SendPointer(release);
}

bool ClientWindowController::WriteSnapshot(const std::string& path, std::string& why)
{
    const auto mediator = GetMediator();
    const auto view =
        mediator && !mediator->IsClosing() ? mediator->GetClientViewMediator() : nullptr;
    const std::shared_ptr<CRemoteDesktopPanel> panel =
        view ? view->GetRemoteDesktopPanel() : nullptr;
    if (!panel)
    {
        klhelper::Log(L"ClientWindowController: no snapshot, the remote screen has closed",
                      klhelper::LogLevelWarning);
        why = "the remote screen has closed";
        return false;
    }
    // Under the panel's mutex the decoder does not paint into the bitmap.
    std::lock_guard<std::recursive_mutex> lock(panel->GetBufferMutex());
    const CRemoteDesktopPanel::BitmapPtr bitmap = panel->GetBitmapBuffer();
    if (!bitmap)
    {
        klhelper::Log(
            L"ClientWindowController: no snapshot, the partner's screen has not arrived yet",
            klhelper::LogLevelWarning);
        why = "the partner's screen has not arrived yet";
        return false;
    }
    return klshared::WriteBitmapAsPng(*bitmap, path, &why);
}

bool ClientWindowController::TypeText(const std::string& text)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    // While the session's whiteboard writes a text, the keys are its.
    const auto panel = view ? view->GetRemoteDesktopPanel() : nullptr;
    if (panel && panel->ForwardKeyToWhiteboard(true, 0, text))
    {
        return true;
    }
    klshared::KeyCommandBridge* bridge = view ? view->Keyboard() : nullptr;
    if (!bridge)
    {
        klhelper::Log(L"ClientWindowController: no key strokes, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    // Committed text, as the platform's text input hands it over.
    klshared::LocalKeyEvent event;
    event.windowNumber = GetWindow()->GetNumber();
    view->GetTextInput().SetLastInputEvent(event);
    view->GetTextInput().InsertText(klhelper::Utf8ToUtf16(text));
    return true;
}

// Raw input comes at the partner's pixels, from the bottom left of its
// screen: a view that scales the picture maps its points back first.
bool ClientWindowController::SendPointer(const klplatform::PointerInput& input)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    if (!view || !view->RemoteDesktop())
    {
        klhelper::Log(L"ClientWindowController: no mouse input, the remote screen has closed",
                      klhelper::LogLevelWarning);
        return false;
    }
    using Kind = klplatform::PointerInput::Kind;
    // Back in the picture, the toolbar the top edge brought back hides.
    if (input.kind == Kind::Move && IsToolbarRevealed())
    {
        RevealToolbar(false);
    }
    // A button let go anywhere is no longer held.
    if (input.kind == Kind::Up)
    {
        m_heldButtons &= ~input.button;
    }
    const WindowSize bitmap = GetRemoteDesktopSize();
    const double x = input.x;
    const double y = input.y;
    if (!(x >= 0 && y >= 0 && x < bitmap.width && y <= bitmap.height))
    {
        klhelper::Log(L"ClientWindowController: no mouse input outside the remote screen",
                      klhelper::LogLevelWarning);
        return false;
    }
    LocalMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifierFlags = klplatform::HeldModifierFlags();
    const bool down = input.kind == Kind::Down;
    if (down)
    {
        m_heldButtons |= input.button;
    }
    SetPointerEventType(input, m_heldButtons, event);
    const klui::ImageSize size = view->BitmapResolution();
    view->GeneralMouseEvent(event, klui::ImageRect{0, 0, size.width, size.height});
    return true;
}

// A change of the modifier keys goes to the keyboard as the change of each
// key; a key going down types its characters, as typed text does (the
// keyboard sends other presses and releases as text only).
bool ClientWindowController::SendKey(const klplatform::KeyInput& input)
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    // While the session's whiteboard writes a text, the keys are its.
    const auto panel = view ? view->GetRemoteDesktopPanel() : nullptr;
    if (panel && panel->ForwardKeyToWhiteboard(input.down, input.keyCode, input.characters))
    {
        return true;
    }
    klshared::KeyCommandBridge* bridge = view ? view->Keyboard() : nullptr;
    if (!bridge)
    {
        klhelper::Log(L"ClientWindowController: no key input, the remote screen has no keyboard",
                      klhelper::LogLevelWarning);
        return false;
    }
    klshared::Keyboard& keyboard = bridge->GetKeyboard();
    AskAboutKeyCombinationsFor(keyboard);
    klshared::LocalKeyEvent event;
    event.windowNumber = GetWindow()->GetNumber();
    struct ModifierKey
    {
        std::uint32_t flag;
        std::uint16_t keyCode;
    };
    static constexpr ModifierKey kModifierKeys[] = {{klplatform::kShiftKeyFlag, 56},
                                                    {klplatform::kControlKeyFlag, 59},
                                                    {klplatform::kOptionKeyFlag, 58},
                                                    {klplatform::kCommandKeyFlag, 55}};
    for (const ModifierKey& modifier : kModifierKeys)
    {
        if (((m_sentModifierFlags ^ input.modifierFlags) & modifier.flag) == 0)
        {
            continue;
        }
        m_sentModifierFlags ^= modifier.flag;
        event.type = klshared::LocalKeyEvent::FlagsChanged;
        event.keyCode = modifier.keyCode;
        event.modifierFlags = m_sentModifierFlags;
        keyboard.ProcessKeyEvent(event);
    }
    event.type = input.down ? klshared::LocalKeyEvent::KeyDown : klshared::LocalKeyEvent::KeyUp;
    event.keyCode = input.keyCode;
    event.modifierFlags = input.modifierFlags;
    event.charactersIgnoringModifiers = klhelper::Utf8ToUtf16(input.characters);
    if (input.down && !input.characters.empty())
    {
        keyboard.ProcessString(event.charactersIgnoringModifiers, event);
    }
    else
    {
        keyboard.ProcessKeyEvent(event);
    }
    return true;
}

}  // namespace klgui
