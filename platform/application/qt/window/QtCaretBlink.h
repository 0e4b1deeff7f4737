#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class QEvent;

namespace klplatform
{

// A text field's caret blinks while a person works and holds still once
// they stopped, as the desktop's own fields do: after `blinkFor` without a
// key or a click anywhere in the program the caret stays shown without
// blinking (an idle window then wakes for nothing), and the next key or
// click makes it blink again. Watches the whole application while it
// lives and leaves the blink as it found it. Main thread.
class QtCaretBlink final : public QObject
{
public:
    static constexpr std::chrono::milliseconds kBlinkFor{10000};

    explicit QtCaretBlink(std::chrono::milliseconds blinkFor = kBlinkFor);
    ~QtCaretBlink() override;
    QtCaretBlink(const QtCaretBlink&) = delete;
    QtCaretBlink& operator=(const QtCaretBlink&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hold();

    const int m_flashTime;
    QTimer m_idle;
    bool m_held = false;
};

}  // namespace klplatform
