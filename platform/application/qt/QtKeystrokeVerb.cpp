#include "platform/application/qt/QtKeystrokeVerb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <string>
#include <utility>

#include "platform/application/qt/window/QtWindowGrab.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

struct NamedKey
{
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Shift-Tab is Qt's Backtab with Shift held, as a keyboard sends it.
constexpr NamedKey kTypedKeys[] = {
    {"tab", Qt::Key_Tab, Qt::NoModifier},       {"backtab", Qt::Key_Backtab, Qt::ShiftModifier},
    {"return", Qt::Key_Return, Qt::NoModifier}, {"escape", Qt::Key_Escape, Qt::NoModifier},
    {"up", Qt::Key_Up, Qt::NoModifier},         {"down", Qt::Key_Down, Qt::NoModifier},
    {"left", Qt::Key_Left, Qt::NoModifier},     {"right", Qt::Key_Right, Qt::NoModifier},
    {"space", Qt::Key_Space, Qt::NoModifier},
};

std::weak_ptr<QtWindowView>& KeystrokeView()
{
    static std::weak_ptr<QtWindowView> view;
    return view;
}

WindowCommandAnswer KeystrokeRefused(std::string why)
{
    WindowCommandAnswer answer;
    answer.refusal = std::move(why);
    return answer;
}

const NamedKey* TypedKeyNamed(const std::string& name)
{
    for (const NamedKey& key : kTypedKeys)
    {
        if (name == key.name)
        {
            return &key;
        }
    }
    return nullptr;
}

// Press and release at the focus, each through the application, which
// hands a key the focus leaves alone on to its parents (Return in a field
// to its dialog).
void TypeKey(QWidget* window, const NamedKey& key)
{
    // A person types on the window they brought to the front.
    if (!window->isActiveWindow())
    {
        QApplication::setActiveWindow(window);
    }
    QPointer<QWidget> target = window->focusWidget() ? window->focusWidget() : window;
    const QString text = key.key == Qt::Key_Return  ? QStringLiteral("\r")
                         : key.key == Qt::Key_Space ? QStringLiteral(" ")
                                                    : QString();
    QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, text);
    QApplication::sendEvent(target, &press);
    // The press may have closed the window or moved the focus.
    if (target)
    {
        QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, text);
        QApplication::sendEvent(target, &release);
    }
}

WindowCommandAnswer Keystroke(const std::string& arguments)
{
    const std::shared_ptr<QtWindowView> view = KeystrokeView().lock();
    if (!view)
    {
        return KeystrokeRefused(
            "keystroke types on a window of the desktop, and this run shows no "
            "windows there (key sends a window's raw key input without them)");
    }
    if (!qApp || QThread::currentThread() != qApp->thread())
    {
        return KeystrokeRefused("keystroke runs on the thread of the desktop view only");
    }
    const std::size_t blank = arguments.rfind(' ');
    if (blank == std::string::npos || blank == 0)
    {
        // No refusal of its own: the line's usage answers.
        return WindowCommandAnswer{};
    }
    const NamedKey* key = TypedKeyNamed(arguments.substr(blank + 1));
    if (!key)
    {
        return KeystrokeRefused(
            "no key \"" + arguments.substr(blank + 1) +
            "\"; keys: tab, backtab, return, escape, up, down, left, right, space");
    }
    const std::string name = arguments.substr(0, blank);
    const auto window = FindGrabbedWindow(name);
    if (!window)
    {
        return KeystrokeRefused("no window of that number or title");
    }
    view->Flush();
    QWidget* widget = view->WidgetOf(window->GetNumber());
    if (!window->IsVisible() || !widget || !widget->isVisible())
    {
        return KeystrokeRefused("the window \"" + name + "\" is hidden");
    }
    TypeKey(widget, *key);
    WindowCommandAnswer answer;
    answer.acted = true;
    return answer;
}

}  // namespace

void RegisterKeystrokeVerb(std::weak_ptr<QtWindowView> view)
{
    KeystrokeView() = std::move(view);
    RegisterWindowCommandVerb("keystroke", "<window> <key>", Keystroke);
}

}  // namespace klplatform
