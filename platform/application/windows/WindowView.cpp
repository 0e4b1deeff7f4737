#include "platform/application/windows/WindowView.h"

#include <algorithm>
#include <mutex>

#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/menus/StatusItem.h"

namespace klplatform
{
namespace
{

// The terminal view: each shown window's state as lines on standard output.
class PrinterView final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>&,
                       const PrintedWindow& printed) override
    {
        PrintWindowState(printed.title, printed.lines);
    }
    void WindowClosed(std::int64_t, const std::string& title) override { PrintWindowClosed(title); }
    void StatusItemChanged(const std::shared_ptr<StatusItem>& item) override
    {
        PrintStatusItem(item->GetNumber(), item->PrintedLines());
    }
    void StatusItemRemoved(std::int64_t number) override { PrintStatusItemRemoved(number); }
};

const std::shared_ptr<WindowView>& Printer()
{
    static const std::shared_ptr<WindowView> printer = std::make_shared<PrinterView>();
    return printer;
}

// Neither is ever destroyed: a window that an object of static lifetime
// holds closes during the exit handlers, and its views are told then.
std::mutex& ViewsMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

std::vector<std::shared_ptr<WindowView>>& Views()
{
    static auto* const views = new std::vector<std::shared_ptr<WindowView>>{Printer()};
    return *views;
}

// A copy, so that a view may add or remove views while it is told.
std::vector<std::shared_ptr<WindowView>> CurrentViews()
{
    std::lock_guard<std::mutex> lock(ViewsMutex());
    return Views();
}

}  // namespace

bool WindowView::FindNativeWindowId(std::int64_t, const NativeWindowIdAnswer&)
{
    return false;
}

void WindowView::ViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window, std::uint64_t,
                                   const std::shared_ptr<const ViewBitmap>&,
                                   const PrintedWindow& printed)
{
    WindowChanged(window, printed);
}

void WindowView::ViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                                     const ViewProgress&, const PrintedWindow& printed)
{
    WindowChanged(window, printed);
}

void AddWindowView(const std::shared_ptr<WindowView>& view)
{
    std::lock_guard<std::mutex> lock(ViewsMutex());
    if (view && std::find(Views().begin(), Views().end(), view) == Views().end())
    {
        Views().push_back(view);
    }
}

void RemoveWindowView(const std::shared_ptr<WindowView>& view)
{
    std::lock_guard<std::mutex> lock(ViewsMutex());
    Views().erase(std::remove(Views().begin(), Views().end(), view), Views().end());
}

void SetWindowPrinting(bool enabled)
{
    std::lock_guard<std::mutex> lock(ViewsMutex());
    auto& views = Views();
    const auto found = std::find(views.begin(), views.end(), Printer());
    if (enabled && found == views.end())
    {
        views.insert(views.begin(), Printer());
    }
    else if (!enabled && found != views.end())
    {
        views.erase(found);
    }
}

bool IsWindowPrinting()
{
    std::lock_guard<std::mutex> lock(ViewsMutex());
    return std::find(Views().begin(), Views().end(), Printer()) != Views().end();
}

void NotifyWindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                         const PrintedWindow& printed)
{
    for (const auto& view : CurrentViews())
    {
        view->WindowChanged(window, printed);
    }
}

void NotifyWindowRedrawn(const std::shared_ptr<HeadlessWindow>& window,
                         const PrintedWindow& printed)
{
    for (const auto& view : CurrentViews())
    {
        if (view != Printer())
        {
            view->WindowChanged(window, printed);
        }
    }
}

void NotifyViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window, std::uint64_t view,
                             const std::shared_ptr<const ViewBitmap>& bitmap,
                             const PrintedWindow& printed)
{
    for (const auto& windowView : CurrentViews())
    {
        if (windowView != Printer())
        {
            windowView->ViewBitmapChanged(window, view, bitmap, printed);
        }
    }
}

void NotifyViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                               const ViewProgress& changed, const PrintedWindow& printed,
                               bool prints)
{
    for (const auto& windowView : CurrentViews())
    {
        if (windowView != Printer())
        {
            windowView->ViewProgressChanged(window, changed, printed);
        }
        else if (prints)
        {
            windowView->WindowChanged(window, printed);
        }
    }
}

void NotifyWindowClosed(std::int64_t number, const std::string& title)
{
    for (const auto& view : CurrentViews())
    {
        view->WindowClosed(number, title);
    }
}

void NotifyWindowUndrawn(std::int64_t number, const std::string& title)
{
    for (const auto& view : CurrentViews())
    {
        if (view != Printer())
        {
            view->WindowClosed(number, title);
        }
    }
}

void NotifyStatusItemChanged(const std::shared_ptr<StatusItem>& item)
{
    for (const auto& view : CurrentViews())
    {
        view->StatusItemChanged(item);
    }
}

void NotifyStatusItemRemoved(std::int64_t number)
{
    for (const auto& view : CurrentViews())
    {
        view->StatusItemRemoved(number);
    }
}

void FindNativeWindowId(std::int64_t number, const NativeWindowIdAnswer& answer)
{
    for (const auto& view : CurrentViews())
    {
        if (view->FindNativeWindowId(number, answer))
        {
            return;
        }
    }
    answer(std::nullopt);
}

}  // namespace klplatform
