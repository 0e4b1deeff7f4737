#pragma once

#include <memory>
#include <string>
#include <vector>

namespace klplatform
{
class HeadlessWindow;
class MainLoop;
class StackView;
}  // namespace klplatform

namespace kldatatransceiver
{

class PasteboardDownloadItem;
class PasteboardDownloadQueue;

// The window of the downloads of pasted files: one row per running
// top-level file or folder (its title, a progress bar and its progress
// text), a Cancel button for the first row, under the title
// "IDS_PASTEBOARD_DOWNLOAD_TITLE" ("Pasting files"); shown while a download runs, closed when the
// last one ends. Owns the serial queue every clipboard file download of the process runs on. Main
// loop; items report their changes from the queue, and the controller carries them over to the
// loop.
class PasteboardDownloadController
    : public std::enable_shared_from_this<PasteboardDownloadController>
{
public:
    // The window's title in the user's language.
    static std::string WindowTitle();
    static constexpr std::size_t kMaximumVisibleRows = 10;

    // `loop` takes the items' changes (the process's loop when null).
    explicit PasteboardDownloadController(klplatform::MainLoop* loop = nullptr);
    ~PasteboardDownloadController();

    // Starts the item on the queue and shows its row.
    void AddDownloadItem(const std::shared_ptr<PasteboardDownloadItem>& item);
    void DidCancelForItem(const std::shared_ptr<PasteboardDownloadItem>& item);
    std::size_t GetDownloadCount() const { return m_downloadItems.size(); }
    // The rows the window is sized for (at most ten; more scroll).
    std::size_t GetVisibleRowCount() const;
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    PasteboardDownloadQueue& GetQueue() { return *m_downloadQueue; }

private:
    void ItemChanged(const std::shared_ptr<PasteboardDownloadItem>& item);
    void Update();

    klplatform::MainLoop* const m_loop;
    std::vector<std::shared_ptr<PasteboardDownloadItem>> m_downloadItems;
    std::unique_ptr<PasteboardDownloadQueue> m_downloadQueue;
    std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::size_t m_shownRows = 0;
    // The rows' views, below a scroll area.
    std::shared_ptr<klplatform::StackView> m_rows;
};

}  // namespace kldatatransceiver
