/*
 * Computes how much of the primary screen is unavailable to the model's windows and passes it on
 * as a size and four reserved edges. TellModel does the sum afresh each time; it runs at the first
 * watch, on screen signals and when a taller decoration is noted. The state is process-wide and
 * unguarded, so calls belong on one thread.
 */
#include "platform/application/qt/window/QtScreenRoom.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QObject>
#include <QScreen>
#include <QWidget>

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
    // Measured once from a throwaway menu bar with one entry, as an empty bar would have no item
    // to size by. It is a widget, so a QApplication must exist by the first call.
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
    SetMainScreenSize(whole.width(), whole.height());
    ScreenEdges edges;
    edges.top = available.top() - whole.top();
    edges.left = available.left() - whole.left();
    edges.right = whole.right() - available.right();
    // QRect::bottom() is top + height - 1, but the difference cancels that out. With a screen 1080
    // high, an available area ending at row 1039, a decoration of 28 and a menu bar of 22, this is
    // 1079 - 1039 + 28 + 22 = 90.
    edges.bottom = whole.bottom() - available.bottom() + g_decoration + MenuBarHeight();
    SetMainScreenReservedEdges(edges);
}

// The screen whose size and panels the model is told; a new primary screen
// takes its place.
void FollowScreen(QScreen* screen)
{
    // Kept between calls so that the previous screen's signals are dropped before the new one's
    // are connected; on the first call there is nothing to disconnect.
    static QMetaObject::Connection s_size;
    static QMetaObject::Connection s_room;
    QObject::disconnect(s_size);
    QObject::disconnect(s_room);
    if (!screen)
    {
        return;
    }
    s_size = QObject::connect(screen, &QScreen::geometryChanged, screen,
                              [](const QRect&) { TellModel(); });
    s_room = QObject::connect(screen, &QScreen::availableGeometryChanged, screen,
                              [](const QRect&) { TellModel(); });
}

}  // namespace

void WatchModelScreenRoom()
{
    TellModel();
    // A repeated call still tells the model the current values but must not connect the signals
    // twice.
    if (g_watching)
    {
        return;
    }
    g_watching = true;
    FollowScreen(QGuiApplication::primaryScreen());
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application)
    {
        QObject::connect(application, &QGuiApplication::primaryScreenChanged, application,
                         [](QScreen* screen)
                         {
                             FollowScreen(screen);
                             TellModel();
                         });
    }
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

QSize WindowScreenRoom(const QWidget& window)
{
    QSize decoration = window.frameGeometry().size() - window.size();
    if (decoration.height() <= 0)
    {
        // Only the height falls back to the noted one. With 28 noted and no frame yet, an
        // available area of 1920x1010 gives 1920x982.
        decoration.setHeight(KnownWindowDecoration());
    }
    return window.screen()->availableGeometry().size() - decoration;
}

}  // namespace klplatform
