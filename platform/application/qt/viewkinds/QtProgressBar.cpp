/*
 * Draws the part done through the style, and a busy bar by itself with a block moved by a timer.
 * SetBusy and the show and hide events all go through UpdateSweep, which runs the timer only while
 * the bar is busy and on screen. Each tick moves the phase one step on and asks for a repaint, and
 * paintEvent works out the block's place from the phase alone.
 */
#include "platform/application/qt/viewkinds/QtProgressBar.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace klplatform
{

QtProgressBar::QtProgressBar()
{
    setTextVisible(false);
    m_step.setInterval(kStepInterval);
    QObject::connect(&m_step, &QTimer::timeout, this, [this] { Step(); });
}

void QtProgressBar::SetBusy(bool busy)
{
    // Set even when the bar is busy already, since the caller may have given it another range in
    // between.
    if (busy)
    {
        setRange(0, 0);
    }
    if (busy == m_busy)
    {
        return;
    }
    m_busy = busy;
    m_phase = 0;
    UpdateSweep();
    update();
}

void QtProgressBar::paintEvent(QPaintEvent* event)
{
    if (!m_busy)
    {
        QProgressBar::paintEvent(event);
        return;
    }
    // The style is not asked to draw a busy bar: that is what starts its
    // own animation.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the one pixel outline on pixel centres and keeps it inside the
    // widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min<qreal>(3, track.height() / 2);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(track, radius, radius);

    const qreal inner = track.width() - 2;
    const qreal blockWidth = std::clamp<qreal>(inner / 3, 1, inner);
    // 0 .. kStepsPerSweep .. 0 over two sweeps.
    const int along = kStepsPerSweep - std::abs(m_phase - kStepsPerSweep);
    // With an inner width of 90 and a block of 30 there are 60 to travel: phase 6 puts the block
    // 30 along, phase 12 at the far end, and phase 18 at 30 again on its way back.
    const qreal left = track.left() + 1 + (inner - blockWidth) * along / kStepsPerSweep;
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(left, track.top() + 1, blockWidth, track.height() - 2), radius,
                            radius);
}

void QtProgressBar::showEvent(QShowEvent* event)
{
    QProgressBar::showEvent(event);
    UpdateSweep();
}

void QtProgressBar::hideEvent(QHideEvent* event)
{
    QProgressBar::hideEvent(event);
    UpdateSweep();
}

bool QtProgressBar::IsOnScreen() const
{
    // A minimised window's widgets stay visible to Qt: it only sends them
    // a spontaneous hide event, after the window's state changed.
    return isVisible() && !window()->isMinimized();
}

void QtProgressBar::Step()
{
    if (!IsOnScreen())
    {
        m_step.stop();
        return;
    }
    // Phases run from 0 to 23, so a round trip takes 24 steps of 100 ms, or 2.4 seconds.
    m_phase = (m_phase + 1) % (2 * kStepsPerSweep);
    update();
}

void QtProgressBar::UpdateSweep()
{
    if (m_busy && IsOnScreen())
    {
        m_step.start();
    }
    else
    {
        m_step.stop();
    }
}

}  // namespace klplatform
