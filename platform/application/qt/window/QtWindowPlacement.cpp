#include "platform/application/qt/window/QtWindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/application/desktop/Displays.h"

namespace klplatform
{
namespace
{

double ModelMainDisplayHeight()
{
    std::vector<WindowFrame> displays;
    if (GetOnlineDisplays(1, displays) && !displays.empty())
    {
        return displays.front().height;
    }
    return MainScreenFrame().height;
}

int Rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

}  // namespace

QRect DesktopRectOfModelFrame(const WindowFrame& frame)
{
    const double top = ModelMainDisplayHeight() - (frame.y + frame.height);
    return QRect(Rounded(frame.x), Rounded(top), Rounded(frame.width), Rounded(frame.height));
}

WindowFrame ModelFrameOfDesktopRect(const QRect& rect)
{
    const double height = rect.height();
    return WindowFrame{static_cast<double>(rect.x()),
                       ModelMainDisplayHeight() - (rect.y() + height),
                       static_cast<double>(rect.width()), height};
}

QRect DesktopRectBeside(const WindowFrame& frame, const PlacementParent& parent)
{
    // Both frames grow upwards from their bottom edges: the child's top
    // lies this far below the parent's top.
    const double below = (parent.frame.y + parent.frame.height) - (frame.y + frame.height);
    const QPoint content = parent.widget->geometry().topLeft();
    return QRect(content.x() + Rounded(frame.x - parent.frame.x), content.y() + Rounded(below),
                 Rounded(frame.width), Rounded(frame.height));
}

QRect KeptInside(QRect rect, const QRect& area)
{
    // The far edge first, so that the near one wins for a rect larger than
    // the area.
    rect.moveRight(std::min(rect.right(), area.right()));
    rect.moveLeft(std::max(rect.left(), area.left()));
    rect.moveBottom(std::min(rect.bottom(), area.bottom()));
    rect.moveTop(std::max(rect.top(), area.top()));
    return rect;
}

void PlaceAtModelFrame(QWidget& window, const WindowFrame& frame, const PlacementParent& parent)
{
    const bool beside = parent.widget && parent.widget->isVisible();
    const QRect modelRect =
        beside ? DesktopRectBeside(frame, parent) : DesktopRectOfModelFrame(frame);
    // The widget may be larger than the model's frame (what it holds wants
    // more room, a title bar around it): its own size is kept inside.
    QRect wanted(modelRect.topLeft(), window.frameGeometry().size());
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
    {
        screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    }
    if (screen)
    {
        wanted = KeptInside(wanted, screen->availableGeometry());
    }
    if (window.pos() != wanted.topLeft())
    {
        window.move(wanted.topLeft());
    }
}

}  // namespace klplatform
