#include "platform/application/qt/QtFocusFollower.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QWidget>

#include "platform/application/qt/QtWindowWidget.h"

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
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
        IsPersonsFocus(static_cast<QFocusEvent*>(event)->reason()))
    {
        auto* focused = static_cast<QWidget*>(watched);
        if (auto* window = dynamic_cast<QtWindowWidget*>(focused->window()))
        {
            window->FocusMovedByPerson(focused);
        }
    }
    return false;
}

}  // namespace klplatform
