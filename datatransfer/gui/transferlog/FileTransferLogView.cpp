/*
 * Keeps a bounded list of lines and the same lines joined as one text, changed together under the
 * view tree's lock, so that the whole text is shown while only the newest line is printed.
 */
#include "datatransfer/gui/transferlog/FileTransferLogView.h"

namespace klgui
{

FileTransferLogView::FileTransferLogView(std::string name) : TextView(std::move(name))
{
    SetWraps(true);
    SetSelectable(true);
}

void FileTransferLogView::AppendLine(const std::string& line)
{
    std::string shown;
    {
        const auto lock = ViewTreeLock();
        m_lines.push_back(line);
        m_shown += (m_lines.size() == 1 ? "" : "\n") + line;
        // The oldest line leaves with the line break after it.
        while (m_lines.size() > kLineLimit)
        {
            // The extra 1 is the line break: dropping "ab" from "ab\ncd" erases three characters
            // and leaves "cd".
            m_shown.erase(0, m_lines.front().size() + 1);
            m_lines.pop_front();
        }
        shown = m_shown;
    }
    SetText(std::move(shown));
}

std::optional<std::pair<std::string, std::string>> FileTransferLogView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    if (m_lines.empty())
    {
        return std::nullopt;
    }
    return TextView::PrintedLine();
}

std::string FileTransferLogView::PrintedValue() const
{
    const auto lock = ViewTreeLock();
    return m_lines.empty() ? std::string() : m_lines.back();
}

}  // namespace klgui
