#include "datatransfer/gui/FileTransferLogView.h"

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
        while (m_lines.size() > kLineLimit)
        {
            m_lines.pop_front();
        }
        for (const std::string& each : m_lines)
        {
            shown += (shown.empty() ? "" : "\n") + each;
        }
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
