#pragma once

#include <memory>
#include <mutex>
#include <vector>

// The downloads of files offered through the clipboard. Main thread.
class PasteboardDownloadController
{
public:
    void AddDownloadItem(std::shared_ptr<void> item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    std::size_t GetDownloadCount() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<void>> m_items;
};
