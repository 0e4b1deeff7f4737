/*
 * Switches the application-wide cursor flash time between the value read at construction and 0. An
 * event filter on the application restarts a single-shot timer at a key press, mouse press or
 * input method event, and Hold stops the blink when the timer runs out. m_held marks that the 0
 * was set here, so only then is the old value put back.
 */
#include "platform/application/qt/window/QtCaretBlink.h"

#include <QApplication>
#include <QEvent>

namespace klplatform
{

QtCaretBlink::QtCaretBlink(std::chrono::milliseconds blinkFor)
    : m_flashTime(QApplication::cursorFlashTime())
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(static_cast<int>(blinkFor.count()));
    QObject::connect(&m_idle, &QTimer::timeout, this, [this] { Hold(); });
    QApplication::instance()->installEventFilter(this);
    m_idle.start();
}

QtCaretBlink::~QtCaretBlink()
{
    QApplication::instance()->removeEventFilter(this);
    if (m_held)
    {
        QApplication::setCursorFlashTime(m_flashTime);
    }
}

bool QtCaretBlink::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
            if (m_held)
            {
                m_held = false;
                QApplication::setCursorFlashTime(m_flashTime);
            }
            // Restarted for each of them, so that typing keeps it blinking.
            m_idle.start();
            break;
        default:
            break;
    }
    // The base class returns false, so the key or click still reaches its widget.
    return QObject::eventFilter(watched, event);
}

void QtCaretBlink::Hold()
{
    if (m_flashTime == 0)
    {
        return;  // the desktop asked for a caret that never blinks
    }
    m_held = true;
    QApplication::setCursorFlashTime(0);
}

}  // namespace klplatform
