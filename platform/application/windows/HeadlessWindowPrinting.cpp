#include "platform/application/windows/HeadlessWindow.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/KeyViewWalk.h"
#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/WindowView.h"

// What a shown headless window prints on the terminal, and when.
namespace klplatform
{
namespace
{

// How many windows this thread prints the lines of now (nested where a
// docked window prints inside its panel).
thread_local int t_printingDepth = 0;

// The printer prints the window; the other views hear of `only` alone when
// it is given, else of the whole window.
void NotifyChanged(const std::shared_ptr<HeadlessWindow>& window, const PrintedWindow& printed,
                   const ViewProgress* only)
{
    if (only)
    {
        NotifyViewProgressChanged(window, *only, printed, true);
        return;
    }
    NotifyWindowChanged(window, printed);
}

}  // namespace

void HeadlessWindow::Print()
{
    RebuildMenus();
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_printCount;
    const std::string title = m_title;
    const auto lines = PrintedLinesLocked();
    lock.unlock();
    PrintWindowState(title, lines);
}

bool HeadlessWindow::PrintsLine(const std::string& text) const
{
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        content = m_contentView;
    }
    if (!content)
    {
        return false;
    }
    std::vector<std::pair<std::string, std::string>> lines;
    const HeadlessView::Lock lock = HeadlessView::ViewTreeLock();
    content->AppendPrintedLines(lines);
    return std::any_of(lines.begin(), lines.end(),
                       [&text](const auto& line)
                       { return line.first.empty() && line.second == text; });
}

int HeadlessWindow::GetPrintCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_printCount;
}

bool HeadlessWindow::IsPrintingOnThisThread()
{
    return t_printingDepth > 0;
}

std::vector<std::pair<std::string, std::string>> HeadlessWindow::PrintedLinesLocked() const
{
    struct Printing
    {
        Printing() { ++t_printingDepth; }
        ~Printing() { --t_printingDepth; }
        Printing(const Printing&) = delete;
        Printing& operator=(const Printing&) = delete;
    } printing;
    auto lines = m_labels;
    if (const std::string appearance = m_appearance.Describe(); !appearance.empty())
    {
        lines.emplace(lines.begin(), "Appearance", appearance);
    }
    if (m_fullScreen)
    {
        lines.emplace(lines.begin() + (lines.size() > m_labels.size() ? 1 : 0), "Full screen",
                      "on");
    }
    if (m_contentView)
    {
        m_contentView->AppendPrintedLines(lines);
    }
    if (const auto focus = m_firstResponder.lock(); focus && focus->GetWindow().get() == this)
    {
        lines.emplace_back("Focus", FocusNameOf(*focus));
    }
    if (!m_buttons.empty())
    {
        std::string titles;
        for (const auto& button : m_buttons)
        {
            const std::string unavailable = UnavailableReasonLocked(button.title);
            const std::string note = !unavailable.empty() ? " (unavailable: " + unavailable + ")"
                                     : button.enabled     ? ""
                                                          : " (disabled)";
            titles += (titles.empty() ? "[" : " [") + button.title + note + "]";
        }
        lines.emplace_back("Buttons", titles);
    }
    for (auto& line : MenuPrintedLines(MenuBarLocked()))
    {
        lines.push_back(std::move(line));
    }
    for (const std::int64_t number : DockedOrderLocked())
    {
        const DockedBlock& block = m_dockedBlocks.at(number);
        lines.emplace_back("Docked", block.title);
        for (const auto& [label, value] : block.lines)
        {
            lines.emplace_back("  " + label, value);
        }
    }
    return lines;
}

void HeadlessWindow::PrintIfShownLocked(std::unique_lock<std::mutex>& lock,
                                        const ViewProgress* only)
{
    if (!m_visible)
    {
        return;
    }
    if (m_dockPanel != 0)
    {
        // Printed inside the panel; on its own while there is no panel.
        DockedBlock block{++m_dockGeneration, true, m_title, PrintedLinesLocked()};
        m_lastPrintedLines = block.lines;
        const std::int64_t panel = m_dockPanel;
        lock.unlock();
        if (TellPanel(panel, block, only))
        {
            return;
        }
        lock.lock();
        ++m_printCount;
        lock.unlock();
        NotifyChanged(weak_from_this().lock(), PrintedWindow{block.title, block.lines}, only);
        return;
    }
    const std::string title = m_sheetParent != 0
                                  ? m_title + " (sheet on " + std::to_string(m_sheetParent) + ")"
                                  : m_title;
    PrintedWindow printed{title, PrintedLinesLocked()};
    if (m_firstPrintHeld)
    {
        // The printer waits (HoldFirstPrintUntilStill); a desktop view draws.
        m_lastHeldChange = std::chrono::steady_clock::now();
        lock.unlock();
        if (only)
        {
            NotifyViewProgressChanged(weak_from_this().lock(), *only, printed, false);
            return;
        }
        NotifyWindowRedrawn(weak_from_this().lock(), printed);
        return;
    }
    ++m_printCount;
    m_lastPrintedLines = printed.lines;
    lock.unlock();
    NotifyChanged(weak_from_this().lock(), printed, only);
}

}  // namespace klplatform
