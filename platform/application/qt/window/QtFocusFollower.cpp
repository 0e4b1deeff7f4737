#include "platform/application/qt/window/QtFocusFollower.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

#include "platform/application/qt/window/QtWindowWidget.h"

namespace klplatform
{
namespace
{

// The reasons that are a person's own doing; the others come from the
// program (OtherFocusReason: QWidget::setFocus) or give back the focus a
// window or a popup had before (activation, menus, popups).
bool IsPersonsFocus(Qt::FocusReason reason)
{
    switch (reason)
    {
        case Qt::MouseFocusReason:
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            return true;
        default:
            return false;
    }
}

}  // namespace

QtFocusFollower::QtFocusFollower()
{
    QCoreApplication::instance()->installEventFilter(this);
}

QtFocusFollower::~QtFocusFollower()
{
    if (QCoreApplication* application = QCoreApplication::instance())
    {
        application->removeEventFilter(this);
    }
}

bool QtFocusFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::FocusIn ||
        !IsPersonsFocus(static_cast<QFocusEvent*>(event)->reason()))
    {
        return false;
    }
    // Every object of the application passes here, the browser engine's Qt
    // Quick items too, whose private types the sanitizer's type check cannot
    // see through: the widget test is a cast, not a call on the object.
    if (auto* focused = dynamic_cast<QWidget*>(watched))
    {
        if (auto* window = dynamic_cast<QtWindowWidget*>(focused->window()))
        {
            window->FocusMovedByPerson(focused);
        }
    }
    return false;
}

}  // namespace klplatform
