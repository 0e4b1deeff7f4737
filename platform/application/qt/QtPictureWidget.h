#pragma once

#include <QSize>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/application/windows/WindowPicture.h"

class QScrollArea;

namespace klplatform
{

class HeadlessWindow;

// A live picture of the model (a remote screen), at 1:1 or, when the model
// gives it a view size, scaled into that size with its aspect kept, centred
// in a black letterbox (PictureFit). The bitmap is painted straight from its
// memory, and only the rectangles that an update changed, as far as they
// are shown, are painted again. Mouse input goes to the window at the
// picture's pixels (the letterbox takes none); clicks without raw input and
// typed text go to the window's own entry points, except the leave key
// (IsLeaveKey), which moves the keyboard on. Main thread; updates are
// handed over from the painter's thread.
class QtPictureWidget final : public QWidget
{
public:
    // `fitsWindow`: the window shows nothing but the picture and takes its
    // size.
    QtPictureWidget(const std::shared_ptr<HeadlessWindow>& window,
                    std::shared_ptr<WindowPicture> picture, bool fitsWindow, QWidget* parent);
    ~QtPictureWidget() override;

    // How many times a paint event ran and how many pixels it painted; the
    // tests read them.
    int GetPaintCount() const { return m_paintCount; }
    // The size the model shows the picture at; an empty one: one to one.
    void SetViewSize(const QSize& size);
    long long GetPaintedPixels() const { return m_paintedPixels; }
    // Where the picture is shown in the widget now (PictureFit).
    PictureFit GetFit() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Backtab are keys for the partner, not the focus chain.
    bool focusNextPrevChild(bool) override { return false; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeUpdates();
    void FitWindow();
    // The scroll area the picture lies in; null for none.
    QScrollArea* EnclosingArea() const;
    // Scaled, the picture takes the model's size as far as its area has
    // room, and less where it has not.
    void FitArea();
    // Raw input to the window; false when it takes none.
    bool SendPointer(int kind, const QPointF& at, int button, int wheelDelta, bool horizontal);
    // The picture's pixel under a point of the widget as the model counts
    // points (from the picture's bottom left); false in the letterbox.
    bool ToModelPoint(const QPointF& at, double& x, double& y) const;
    bool SendKey(QKeyEvent* event, bool down);
    // Ctrl+Alt+Home: the one key that never reaches the window, the way
    // out of a picture that takes every other key.
    static bool IsLeaveKey(const QKeyEvent* event);
    // Releases the modifiers the window saw go down and moves the keyboard
    // to the next control.
    void LeaveKeyboard(const QKeyEvent* event);

    const std::weak_ptr<HeadlessWindow> m_window;
    const std::shared_ptr<WindowPicture> m_picture;
    const bool m_fitsWindow;
    int m_handlerId = 0;
    // Handed over from the painter's thread.
    std::shared_ptr<std::mutex> m_updatesMutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<PictureRect>> m_updates =
        std::make_shared<std::vector<PictureRect>>();
    int m_paintCount = 0;
    long long m_paintedPixels = 0;
    // The picture was there before the window: fit it once shown.
    bool m_fitOnShow = false;
    // The area's viewport tells this widget when it resizes.
    bool m_watchingArea = false;
    // Scaled into this size with its aspect kept; empty: one to one.
    QSize m_viewSize;
    // The picture's size as last read (empty before it arrived).
    QSize m_pictureSize;
};

}  // namespace klplatform
