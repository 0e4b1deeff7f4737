#include "platform/application/qt/window/QtScreenRoom.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QObject>
#include <QScreen>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
namespace
{

int g_decoration = 0;
bool g_watching = false;

// The height of a window's menu bar as this style draws it.
int MenuBarHeight()
{
    static const int height = []
    {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("Windows"));
        return bar.sizeHint().height();
    }();
    return height;
}

void TellModel()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
    {
        return;
    }
    const QRect whole = screen->geometry();
    const QRect available = screen->availableGeometry();
    ScreenEdges edges;
    edges.top = available.top() - whole.top();
    edges.left = available.left() - whole.left();
    edges.right = whole.right() - available.right();
    edges.bottom = whole.bottom() - available.bottom() + g_decoration + MenuBarHeight();
    SetMainScreenReservedEdges(edges);
}

}  // namespace

void WatchModelScreenRoom()
{
    TellModel();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (g_watching || !screen)
    {
        return;
    }
    g_watching = true;
    QObject::connect(screen, &QScreen::availableGeometryChanged, screen,
                     [](const QRect&) { TellModel(); });
}

void NoteWindowDecoration(int height)
{
    // The tallest one counts: a tool window's thinner bar must not make the
    // room too small for an ordinary window's.
    if (height <= g_decoration)
    {
        return;
    }
    g_decoration = height;
    TellModel();
}

int KnownWindowDecoration()
{
    return g_decoration;
}

}  // namespace klplatform
