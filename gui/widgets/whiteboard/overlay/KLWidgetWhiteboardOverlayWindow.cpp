/*
 * Joins the overlay view's shapes to a headless window and passes the window's mouse and key input
 * to the mediator. Input flows through MouseInput and KeyInput; a change in the view comes back
 * through ShapesChanged, which notes it in the picture cache and in a set of changed keys.
 * ShowChanges then prints the label lines before it draws the picture, either at once or from a
 * before-wait observer of the main loop. The handlers installed on the window and the view capture
 * this object, so the destructor has to detach them.
 */
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"

#include <map>
#include <string>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardMediating.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/OverlayPicture.h"
#include "gui/widgets/whiteboard/overlay/WhiteboardPictureCache.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klgui
{

namespace
{

// Compared with the mediator's ToolType() on a press: these two values make a left click switch
// the keyboard on or off, while other tools leave it alone.
constexpr int kTextTool = 6;
constexpr int kTextBubbleTool = 7;
// A prefix, completed with a number counted from 1, so the shape at index 0 is printed as "Shape
// 1". The trailing space is part of the label and is needed again to remove it.
constexpr const char* kShapeLabel = "Shape ";
constexpr const char* kShapesLabel = "Shapes";
constexpr const char* kMouseLabel = "Mouse";

// Builds the whole appearance each time, since SetAppearance gets a complete struct: a switch of
// the mouse setting must repeat the borderless and see-through settings with it.
klplatform::WindowAppearance OverlayAppearance(bool ignoresMouseEvents)
{
    klplatform::WindowAppearance appearance;
    appearance.borderless = true;
    appearance.opaque = false;
    appearance.hasShadow = false;
    appearance.onAllSpaces = true;
    appearance.backgroundAlpha = 0.0;
    appearance.ignoresMouseEvents = ignoresMouseEvents;
    return appearance;
}

// The UTF-8 characters of a text one by one; invalid bytes are dropped.
std::vector<std::string> SplitCharacters(const std::string& text)
{
    std::vector<std::string> characters;
    for (const wchar_t character : klhelper::Utf8ToWString(text))
    {
        characters.push_back(klhelper::WStringToUtf8(std::wstring(1, character)));
    }
    return characters;
}

}  // namespace

KLWidgetWhiteboardOverlayWindow::KLWidgetWhiteboardOverlayWindow()
    : m_window(klplatform::HeadlessWindow::Create(kWindowTitle)),
      m_view(std::make_shared<KLWidgetWhiteboardOverlayView>(0, 0)),
      m_picture(std::make_shared<OverlayPicture>()),
      m_cache(std::make_unique<WhiteboardPictureCache>(m_picture))
{
    m_window->SetAppearance(OverlayAppearance(m_ignoresMouseEvents));
    m_window->SetLevel(kFloatingWindowLevel);
    m_window->SetPicture(m_picture);
    m_window->SetLabel(kShapesLabel, "0");
    m_window->SetLabel(kMouseLabel, "passes through");
    // The window outlives neither its view nor this object's handlers:
    // the destructor takes them off.
    m_view->SetChangeHandler([this](const WhiteboardChange& change) { ShapesChanged(change); });
    m_window->SetPointerInputHandler([this](const klplatform::PointerInput& input)
                                     { return MouseInput(input); });
    m_window->SetKeyInputHandler([this](const klplatform::KeyInput& input)
                                 { return KeyInput(input); });
    m_window->SetTextInputHandler(
        [this](const std::string& text)
        {
            // Empty text counts as not taken.
            bool taken = !text.empty();
            for (const std::string& character : SplitCharacters(text))
            {
                klplatform::KeyInput key;
                key.characters = character;
                // KeyInput stands before the && so that each character is still delivered after an
                // earlier one was refused; the result is true only when all were taken.
                taken = KeyInput(key) && taken;
            }
            return taken;
        });
    // The picture as shown, with every change made so far (painted on this
    // thread alone, so it holds still while it is written).
    m_window->SetSnapshotHandler(
        [this](const std::string& path, std::string& why)
        {
            // While the loop runs, changes may still be waiting for its observer, so they are
            // shown here before the bitmap is fetched.
            ShowChanges();
            const auto bitmap = m_picture->GetBitmap();
            if (!bitmap)
            {
                why = "the overlay has no size";
                return false;
            }
            return klshared::WriteBitmapAsPng(*bitmap, path, &why);
        });
    ShowChanges();
}

KLWidgetWhiteboardOverlayWindow::~KLWidgetWhiteboardOverlayWindow()
{
    m_view->SetChangeHandler(nullptr);
    // The observer's callback captures this object and would otherwise be called after its members
    // are gone.
    if (m_observer != 0)
    {
        klplatform::MainLoop::Instance().RemoveBeforeWaitObserver(m_observer);
    }
    m_window->SetSnapshotHandler(klplatform::HeadlessWindow::ExplainingSnapshotHandler());
    m_window->SetPointerInputHandler(nullptr);
    m_window->SetKeyInputHandler(nullptr);
    m_window->SetTextInputHandler(nullptr);
    m_window->SetPicture(nullptr);
    m_window->Hide();
}

void KLWidgetWhiteboardOverlayWindow::SetMediator(KLWidgetWhiteboardMediating* mediator)
{
    m_mediator = mediator;
}

void KLWidgetWhiteboardOverlayWindow::SetFrame(const klplatform::WindowFrame& frame)
{
    m_window->SetFrame(frame);
    m_window->SetPictureViewSize(0, 0);
    m_view->SetSize(frame.width, frame.height);
}

void KLWidgetWhiteboardOverlayWindow::Show()
{
    m_window->Show();
}

void KLWidgetWhiteboardOverlayWindow::Close()
{
    // Text entry ends before the window is hidden; without the keyboard this call does nothing to
    // the mediator.
    ResignKeyWindow();
    m_window->Hide();
}

bool KLWidgetWhiteboardOverlayWindow::IsVisible() const
{
    return m_window->IsVisible();
}

void KLWidgetWhiteboardOverlayWindow::SetIgnoresMouseEvents(bool ignores)
{
    if (m_ignoresMouseEvents == ignores)
    {
        return;
    }
    m_ignoresMouseEvents = ignores;
    // A press made before the switch no longer counts: moves are not passed on as drags until a
    // new left press.
    m_mouseIsDown = false;
    m_window->SetAppearance(OverlayAppearance(ignores));
    m_window->SetLabel(kMouseLabel, ignores ? "passes through" : "draws");
}

void KLWidgetWhiteboardOverlayWindow::ResignKeyWindow()
{
    // The old value is kept and the flag cleared first, so the mediator hears of the end once per
    // text entry, and a nested call from DeactivateTextInput finds nothing left to end.
    const bool wasKey = m_shouldRespondToKeyEvents;
    m_shouldRespondToKeyEvents = false;
    if (wasKey && m_mediator)
    {
        m_mediator->DeactivateTextInput();
    }
}

bool KLWidgetWhiteboardOverlayWindow::MouseInput(const klplatform::PointerInput& input)
{
    if (m_ignoresMouseEvents || !m_mediator)
    {
        return false;
    }
    const WhiteboardPoint point{input.x, input.y};
    switch (input.kind)
    {
        case klplatform::PointerInput::Kind::Down:
        {
            if (input.button != klplatform::PointerInput::kLeftButton)
            {
                return false;
            }
            const int tool = m_mediator->ToolType();
            if (tool == kTextTool || tool == kTextBubbleTool)
            {
                // The first click takes the keyboard for the text, the next
                // one gives it back.
                if (m_shouldRespondToKeyEvents)
                {
                    // Ends the running text before the same click goes to the mediator as
                    // MouseDown below.
                    ResignKeyWindow();
                }
                else
                {
                    m_shouldRespondToKeyEvents = true;
                }
            }
            m_mouseIsDown = true;
            m_mediator->MouseDown(point);
            return true;
        }
        case klplatform::PointerInput::Kind::Move:
            // Moves without the button are no drag.
            if (!m_mouseIsDown)
            {
                // The move is reported as handled although the mediator does not see it.
                return true;
            }
            m_mediator->MouseDragged(point);
            return true;
        case klplatform::PointerInput::Kind::Up:
            // Only the left button ends a drag, and only one whose press was accepted here.
            if (input.button != klplatform::PointerInput::kLeftButton || !m_mouseIsDown)
            {
                return false;
            }
            m_mouseIsDown = false;
            m_mediator->MouseUp(point);
            return true;
        default:
            return false;
    }
}

bool KLWidgetWhiteboardOverlayWindow::KeyInput(const klplatform::KeyInput& input)
{
    // Keys reach the overlay only while it has the keyboard for a text.
    if (!m_shouldRespondToKeyEvents || !m_mediator)
    {
        return false;
    }
    if (input.down)
    {
        m_mediator->KeyDown(input);
    }
    // Releases are taken too, but only presses are passed on.
    return true;
}

void KLWidgetWhiteboardOverlayWindow::ShapesChanged(const WhiteboardChange& change)
{
    // Noted before anything is shown, because ShowChanges draws only when the cache has something
    // pending.
    m_cache->Note(change, *m_view);
    if (change.all)
    {
        // A full reprint covers each single key, so the collected keys are dropped and later ones
        // are not gathered until the lines are printed.
        m_printAll = true;
        m_changedKeys.clear();
    }
    else if (!m_printAll)
    {
        m_changedKeys.insert(change.keys.begin(), change.keys.end());
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    // Example: 50 points added to one stroke in a single loop pass leave one key in the set, so
    // its line is printed once. Outside the running loop's thread no observer is relied on.
    if (!loop.IsRunning() || !loop.IsLoopThread())
    {
        ShowChanges();
        return;
    }
    // Registered once and kept until destruction; passes without changes cost little, as
    // ShowChanges then finds nothing to print or draw.
    if (m_observer == 0)
    {
        m_observer = loop.AddBeforeWaitObserver([this] { ShowChanges(); });
    }
}

void KLWidgetWhiteboardOverlayWindow::ShowChanges()
{
    PrintChangedLines();
    if (m_cache->HasPending())
    {
        m_cache->Draw(*m_view);
    }
}

void KLWidgetWhiteboardOverlayWindow::PrintChangedLines()
{
    if (!m_printAll && m_changedKeys.empty())
    {
        return;
    }
    // The count from the last print separates old lines from new ones. With 3 printed, 5 shapes
    // now and changed keys at indexes 1 and 4, the loop below prints "Shape 4" and "Shape 5", then
    // the key pass prints "Shape 2" alone.
    const int printed = m_printedShapes;
    const std::vector<std::string> keys = m_view->ShapeKeys();
    const auto count = static_cast<int>(keys.size());
    std::map<std::string, int> lines;
    for (int i = 0; i < count; ++i)
    {
        lines.emplace(keys[static_cast<std::size_t>(i)], i);
    }
    const auto print = [&](int i)
    {
        m_window->SetLabel(kShapeLabel + std::to_string(i + 1),
                           m_view->DescribeShape(keys[static_cast<std::size_t>(i)]));
    };
    // Shapes are only ever added at the end, or all taken away: a line of
    // its own for each new one, and again for each one that changed.
    for (int i = m_printAll ? 0 : printed; i < count; ++i)
    {
        print(i);
    }
    if (!m_printAll)
    {
        for (const std::string& key : m_changedKeys)
        {
            const auto found = lines.find(key);
            // Keys the view does not list at present are skipped, and so are new shapes, whose
            // lines were just printed.
            if (found != lines.end() && found->second < printed)
            {
                print(found->second);
            }
        }
    }
    // Every label prints the window at once: the count comes after the lines
    // it counts, so that no printed block counts a line it does not hold.
    m_window->SetLabel(kShapesLabel, std::to_string(count));
    // Runs only when there are fewer shapes than before: after a clear with 3 printed, "Shape 1"
    // to "Shape 3" are removed.
    for (int i = count; i < printed; ++i)
    {
        m_window->RemoveLabel(kShapeLabel + std::to_string(i + 1));
    }
    m_printedShapes = count;
    m_printAll = false;
    m_changedKeys.clear();
}

KLWidgetWhiteboardOverlayWindowController::KLWidgetWhiteboardOverlayWindowController()
    : m_window(std::make_unique<KLWidgetWhiteboardOverlayWindow>())
{
    // The window already starts with this value, so the call returns at the equality check and
    // prints no label again.
    m_window->SetIgnoresMouseEvents(true);
}

}  // namespace klgui
