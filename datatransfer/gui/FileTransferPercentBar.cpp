#include "datatransfer/gui/FileTransferPercentBar.h"

namespace klgui
{

FileTransferPercentBar::FileTransferPercentBar(std::string name) : ProgressView(std::move(name))
{
    SetProgress(0);
}

void FileTransferPercentBar::SetPercent(double percent)
{
    {
        const auto lock = ViewTreeLock();
        m_percent = percent;
    }
    // The share changes with the percent, so the window prints again.
    SetProgress(percent / 100);
}

std::string FileTransferPercentBar::PrintedValue() const
{
    const auto lock = ViewTreeLock();
    return std::to_string(static_cast<int>(m_percent)) + " %";
}

}  // namespace klgui
