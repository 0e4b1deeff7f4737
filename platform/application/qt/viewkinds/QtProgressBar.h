#pragma once

#include <QProgressBar>
#include <QTimer>

#include <chrono>

namespace klplatform
{

// The model's progress view: the part done as the desktop style draws it,
// or, while busy, a block that sweeps to and fro over the track. Qt's own
// busy bar animates at the style's frame rate (about 50 repaints a second
// here, each one a trip through the window's backing store to the X
// server); a person reads "busy" from a block that moves ten times a second
// just as well. The sweep runs only while the bar is busy and shown in a
// window that is not minimised. Main thread.
class QtProgressBar final : public QProgressBar
{
public:
    static constexpr std::chrono::milliseconds kStepInterval{100};
    // Steps from one end of the track to the other.
    static constexpr int kStepsPerSweep = 12;

    QtProgressBar();

    // Busy: a range of (0, 0), as Qt's own busy bar, so that assistive
    // tools hear the same; the caller sets the range of a part done.
    void SetBusy(bool busy);
    bool IsSweeping() const { return m_step.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool IsOnScreen() const;
    void Step();
    void UpdateSweep();

    QTimer m_step;
    int m_phase = 0;
    bool m_busy = false;
};

}  // namespace klplatform
