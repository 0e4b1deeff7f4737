#include "platform/application/qt/QtPointerFollower.h"

#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/input/InputIdleTime.h"

namespace klplatform
{

namespace
{

constexpr const char* kPointerViewProperty = "klPointerViewID";

// The view hears the pointer cross it as a `move` line makes it hear it: on
// this thread, outside every lock.
void TellView(const QtViewContext& context, std::uint64_t viewID, bool entered)
{
    NoteInput(InputKind::MouseMoved);
    const auto window = context.Window();
    const auto content = window ? window->GetContentView() : nullptr;
    const auto view = content ? content->FindByID(viewID) : nullptr;
    if (!view || (entered && !view->IsShownInTree()))
    {
        return;
    }
    if (entered)
    {
        view->MouseEntered();
    }
    else
    {
        view->MouseExited();
    }
}

bool HoldsPointer(const QWidget* widget)
{
    return widget && widget->isVisible() &&
           widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

}  // namespace

QtPointerFollower::QtPointerFollower(const QtViewContext& context) : m_context(context) {}

void QtPointerFollower::Follow(QWidget* widget, std::uint64_t viewID)
{
    widget->setProperty(kPointerViewProperty, QVariant::fromValue<qulonglong>(viewID));
    widget->installEventFilter(this);
}

bool QtPointerFollower::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
    {
        return false;
    }
    const std::uint64_t viewID = watched->property(kPointerViewProperty).toULongLong();
    if (viewID == 0)
    {
        return false;
    }
    if (event->type() == QEvent::Enter)
    {
        if (m_entered.insert(viewID).second)
        {
            TellView(m_context, viewID, true);
        }
        return false;
    }
    // A leave comes also from a widget hidden or deleted while a rebuild
    // puts another in its place: decide once the turn is over.
    QPointer<QtPointerFollower> self(this);
    QTimer::singleShot(0, this,
                       [self, viewID]
                       {
                           if (self)
                           {
                               self->CheckLeft(viewID);
                           }
                       });
    return false;
}

void QtPointerFollower::CheckLeft(std::uint64_t viewID)
{
    if (m_entered.count(viewID) == 0)
    {
        return;
    }
    const auto found = m_context.byID.find(viewID);
    if (found != m_context.byID.end() && HoldsPointer(found->second))
    {
        return;
    }
    m_entered.erase(viewID);
    TellView(m_context, viewID, false);
}

}  // namespace klplatform
