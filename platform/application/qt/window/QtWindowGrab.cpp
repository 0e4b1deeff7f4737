#include "platform/application/qt/window/QtWindowGrab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QLayout>
#include <QThread>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/application/qt/window/QtWindowReport.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/WindowView.h"
#include "platform/files/FileAccess.h"

namespace klplatform
{
namespace
{

// Writes `data` over `path` through a replacement file beside it: the file
// is there whole or not at all. 0, else the system error number.
int WriteWhole(const std::string& path, const QByteArray& data)
{
    std::string temporary;
    int error = 0;
    std::FILE* file = CreateReplacementFile(path, temporary, error);
    if (!file)
    {
        return error != 0 ? error : EIO;
    }
    const bool written = std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()),
                                     file) == static_cast<std::size_t>(data.size());
    const bool closed = std::fclose(file) == 0;
    error = written && closed ? ReplaceFile(temporary, path) : EIO;
    if (error != 0)
    {
        std::remove(temporary.c_str());
    }
    return error;
}

std::string ReportPath(const std::string& picture)
{
    const std::string suffix = ".png";
    if (picture.size() > suffix.size() &&
        picture.compare(picture.size() - suffix.size(), suffix.size(), suffix) == 0)
    {
        return picture.substr(0, picture.size() - suffix.size()) + ".json";
    }
    return picture + ".json";
}

WindowCommandAnswer Refused(std::string why)
{
    WindowCommandAnswer answer;
    answer.refusal = std::move(why);
    return answer;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::weak_ptr<QtWindowView>& GrabbedView()
{
    static std::weak_ptr<QtWindowView> view;
    return view;
}

// The largest side a sized grab draws: beyond any screen, and its picture
// still a few hundred megabytes at most.
constexpr int kLargestGrabSide = 8192;

// Whether `word` has the form of a size: digits, "x", digits.
bool LooksLikeSize(const std::string& word)
{
    const std::size_t cross = word.find('x');
    return cross != std::string::npos && cross > 0 && cross + 1 < word.size() &&
           word.find_first_not_of("0123456789", cross + 1) == std::string::npos &&
           word.find_first_not_of("0123456789") == cross;
}

// The size of a word of that form; none when a side is 0 or above the
// largest.
std::optional<QSize> ParseSize(const std::string& word)
{
    const std::size_t cross = word.find('x');
    const auto side = [](const std::string& digits) -> int
    {
        // More digits than the largest side has is too large already.
        const std::size_t first = digits.find_first_not_of('0');
        if (first == std::string::npos)
        {
            return 0;
        }
        return digits.size() - first > 5 ? kLargestGrabSide + 1 : std::stoi(digits.substr(first));
    };
    const int width = side(word.substr(0, cross));
    const int height = side(word.substr(cross + 1));
    if (width <= 0 || height <= 0 || width > kLargestGrabSide || height > kLargestGrabSide)
    {
        return std::nullopt;
    }
    return QSize(width, height);
}

// The window at `size` for one picture, as a person who resized it sees
// it (its own minimum holds), then at its own size again.
WindowCommandAnswer GrabAtSize(QWidget* widget, const WindowState& state, const std::string& path,
                               const QSize& size)
{
    // The program's own sizes: a window that remembers its size keeps the
    // person's.
    auto* own = dynamic_cast<QtWindowWidget*>(widget);
    const auto resize = [widget, own](const QSize& to)
    { own ? own->ResizeByProgram(to) : widget->resize(to); };
    const QSize before = widget->size();
    resize(size);
    QCoreApplication::sendPostedEvents();
    if (QLayout* layout = widget->layout())
    {
        layout->activate();
    }
    QCoreApplication::sendPostedEvents();
    WindowCommandAnswer answer = GrabWindowWidget(widget, state, path);
    resize(before);
    return answer;
}

WindowCommandAnswer Grab(const std::string& arguments)
{
    const std::shared_ptr<QtWindowView> view = GrabbedView().lock();
    if (!view)
    {
        return Refused(
            "grab draws a window on the desktop, and this run shows no windows there "
            "(snapshot writes a window's picture without them)");
    }
    if (!qApp || QThread::currentThread() != qApp->thread())
    {
        return Refused("grab runs on the thread of the desktop view only");
    }
    std::string rest = arguments;
    std::optional<QSize> size;
    if (const std::size_t last = rest.rfind(' ');
        last != std::string::npos && LooksLikeSize(rest.substr(last + 1)))
    {
        size = ParseSize(rest.substr(last + 1));
        if (!size)
        {
            return Refused("a size is <width>x<height>, each side 1 to " +
                           std::to_string(kLargestGrabSide));
        }
        rest = rest.substr(0, last);
    }
    if (rest.find(' ') == std::string::npos)
    {
        // No refusal of its own: the line's usage answers.
        return WindowCommandAnswer{};
    }
    // The path is the last word unless the window's title takes fewer.
    for (std::size_t blank = rest.rfind(' '); blank != std::string::npos && blank > 0;
         blank = rest.rfind(' ', blank - 1))
    {
        const std::string name = rest.substr(0, blank);
        const std::string path = rest.substr(blank + 1);
        const auto window = FindGrabbedWindow(name);
        if (!window || path.empty())
        {
            continue;
        }
        view->Flush();
        QWidget* widget = view->WidgetOf(window->GetNumber());
        if (!window->IsVisible() || !widget || !widget->isVisible())
        {
            return Refused("the window " + Quoted(name) + " is hidden");
        }
        if (size)
        {
            if (widget->isFullScreen())
            {
                return Refused("the window " + Quoted(name) + " is in full screen");
            }
            return GrabAtSize(widget, window->GetState(), path, *size);
        }
        return GrabWindowWidget(widget, window->GetState(), path);
    }
    return Refused("no window of that number or title before the path");
}

}  // namespace

std::shared_ptr<HeadlessWindow> FindGrabbedWindow(const std::string& numberOrTitle)
{
    const auto windows = HeadlessWindow::All();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
    {
        if ((*window)->IsVisible() && (*window)->GetTitle() == numberOrTitle)
        {
            return *window;
        }
    }
    return HeadlessWindow::Find(numberOrTitle);
}

void RegisterWindowGrabVerb(std::weak_ptr<QtWindowView> view)
{
    GrabbedView() = std::move(view);
    RegisterWindowCommandVerb("grab", "<window> <file> [<width>x<height>]", Grab);
}

WindowCommandAnswer GrabWindowWidget(QWidget* widget, const WindowState& state,
                                     const std::string& path)
{
    // An item view lays its rows out on a timer after a change, and its
    // scroll bars follow in a posted layout request: the picture and the
    // report show it as it is drawn once both have run, not with the bars
    // of its layout before.
    for (QAbstractItemView* list : widget->findChildren<QAbstractItemView*>())
    {
        list->doItemsLayout();
    }
    QCoreApplication::sendPostedEvents();
    const QImage picture = widget->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
    {
        return Refused("the window " + Quoted(state.title) + " gave no picture");
    }
    if (const int error = WriteWhole(path, png); error != 0)
    {
        return Refused("no picture written to " + Quoted(path) + ": " + std::strerror(error));
    }
    const std::string report = ReportPath(path);
    if (const int error = WriteWhole(report, DescribeWidgetTree(widget, picture, state));
        error != 0)
    {
        return Refused("no report written to " + Quoted(report) + ": " + std::strerror(error));
    }
    WindowCommandAnswer answer;
    answer.acted = true;
    return answer;
}

}  // namespace klplatform
