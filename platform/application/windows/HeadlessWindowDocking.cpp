#include "platform/application/windows/HeadlessWindow.h"

#include <algorithm>
#include <utility>

#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/menus/WindowsMenu.h"

// Docking: a window docked in a panel prints inside the panel's block, in
// the order the panel places its docked windows, and a drop moves one.
namespace klplatform
{

bool HeadlessWindow::SetDockPanel(std::int64_t panelNumber)
{
    // A window docked in itself, or in a panel docked in it, would print
    // inside its own print for ever.
    std::int64_t above = panelNumber;
    for (int depth = 0; above != 0 && depth < kMaximumDockDepth; ++depth)
    {
        if (above == m_number)
        {
            return false;
        }
        const auto window = FindByNumber(above);
        above = window ? window->GetDockPanel() : 0;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::int64_t former = m_dockPanel;
    if (former == panelNumber)
    {
        return true;
    }
    m_dockPanel = panelNumber;
    const bool visible = m_visible;
    const std::string title = m_title;
    const DockedBlock left{++m_dockGeneration, false, title, {}};
    lock.unlock();
    if (former != 0)
    {
        TellPanel(former, left);
    }
    else if (visible)
    {
        // The desktop views draw it inside its panel from now on; the
        // printer keeps no window of its own for it.
        NotifyWindowUndrawn(m_number, title);
    }
    if (visible)
    {
        // Into the new panel's print, or on its own again.
        lock.lock();
        PrintIfShownLocked(lock);
    }
    WindowsMenuDockingChanged();
    return true;
}

std::int64_t HeadlessWindow::GetDockPanel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dockPanel;
}

void HeadlessWindow::SetDockedWindows(std::vector<std::int64_t> numbers)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_dockedWindows == numbers)
    {
        return;
    }
    const auto before = DockedOrderLocked();
    m_dockedWindows = std::move(numbers);
    if (DockedOrderLocked() != before)
    {
        PrintIfShownLocked(lock);
    }
}

std::vector<std::int64_t> HeadlessWindow::GetDockedWindows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dockedWindows;
}

void HeadlessWindow::SetDropHandler(DropHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dropHandler = std::move(handler);
}

bool HeadlessWindow::Drop(std::int64_t dragged, double y)
{
    DropHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_dropHandler;
    }
    return handler && handler(dragged, y);
}

bool HeadlessWindow::TellPanel(std::int64_t panelNumber, const DockedBlock& block,
                               const ViewProgress* only) const
{
    const auto panel = FindByNumber(panelNumber);
    if (!panel)
    {
        return false;
    }
    panel->DockedWindowChanged(m_number, block, only);
    return true;
}

void HeadlessWindow::DockedWindowChanged(std::int64_t number, const DockedBlock& block,
                                         const ViewProgress* only)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    DockedBlock& kept = m_dockedBlocks[number];
    if (block.generation <= kept.generation)
    {
        return;
    }
    const bool wasShown = kept.shown;
    // A docked window that prints as it did (laid out again, its menus or
    // buttons rebuilt from the same state) leaves the panel's print as it
    // was; a desktop view may still have to draw it anew.
    const bool same =
        wasShown == block.shown && kept.title == block.title && kept.lines == block.lines;
    kept = block;
    if (same)
    {
        lock.unlock();
        DockedWindowRedrawn(only);
        return;
    }
    if (wasShown || block.shown)
    {
        PrintIfShownLocked(lock, only);
    }
}

void HeadlessWindow::DockedWindowRedrawn(const ViewProgress* only)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_visible)
    {
        return;
    }
    const PrintedWindow printed{m_title, m_lastPrintedLines};
    const std::int64_t panelNumber = m_dockPanel;
    lock.unlock();
    if (const auto panel = panelNumber != 0 ? FindByNumber(panelNumber) : nullptr)
    {
        panel->DockedWindowRedrawn(only);
        return;
    }
    if (only)
    {
        NotifyViewProgressChanged(weak_from_this().lock(), *only, printed, false);
        return;
    }
    NotifyWindowRedrawn(weak_from_this().lock(), printed);
}

std::vector<std::int64_t> HeadlessWindow::DockedOrderLocked() const
{
    std::vector<std::int64_t> order;
    const auto shown = [this](std::int64_t number)
    {
        const auto found = m_dockedBlocks.find(number);
        return found != m_dockedBlocks.end() && found->second.shown;
    };
    for (const std::int64_t number : m_dockedWindows)
    {
        if (shown(number) && std::find(order.begin(), order.end(), number) == order.end())
        {
            order.push_back(number);
        }
    }
    for (const auto& [number, block] : m_dockedBlocks)
    {
        if (block.shown && std::find(order.begin(), order.end(), number) == order.end())
        {
            order.push_back(number);
        }
    }
    return order;
}

}  // namespace klplatform
