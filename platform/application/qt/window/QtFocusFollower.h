#pragma once

#include <QObject>

class QEvent;

namespace klplatform
{

// Lets the model's first responder follow the keyboard focus a person
// moves in the windows of the desktop view: a click or Tab into a field or
// a button of a window of the model (QtWindowWidget) makes that view the
// window's first responder. Focus the view moves itself (the model's focus
// shown, a window activated, a menu closed) is not sent back, so the two
// never chase each other. It watches the whole application from the
// moment it is made until it goes. Main thread.
class QtFocusFollower final : public QObject
{
public:
    QtFocusFollower();
    ~QtFocusFollower() override;
    QtFocusFollower(const QtFocusFollower&) = delete;
    QtFocusFollower& operator=(const QtFocusFollower&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace klplatform
