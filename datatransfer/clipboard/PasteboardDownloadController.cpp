/*
 * Shows the running pasteboard downloads as rows of a window and lets the user cancel the first.
 * AddDownloadItem lists an item and starts it on the queue; its change callbacks are posted to the
 * main loop, where ItemChanged drops ended items and Update redraws the rows. The item list has no
 * lock, so it has to be used on the main loop only. The controller must be owned by a shared
 * pointer, or its weak self-references stay empty and the posted changes are lost.
 */
#include "datatransfer/clipboard/PasteboardDownloadController.h"

#include <algorithm>

#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/PasteboardDownloads.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace kldatatransceiver
{

PasteboardDownloadController::PasteboardDownloadController(klplatform::MainLoop* loop)
    : m_loop(loop),
      m_downloadQueue(std::make_unique<PasteboardDownloadQueue>()),
      m_window(klplatform::HeadlessWindow::Create(kWindowTitle))
{
}

PasteboardDownloadController::~PasteboardDownloadController()
{
    // The order is stop, end the queue, then reset: resetting earlier would touch an item the
    // queue may still be downloading.
    for (const auto& item : m_downloadItems)
    {
        item->Stop();
    }
    // The queue ends its running download before the items go.
    m_downloadQueue.reset();
    for (const auto& item : m_downloadItems)
    {
        item->Reset();
    }
    m_window->Hide();
}

void PasteboardDownloadController::AddDownloadItem(
    const std::shared_ptr<PasteboardDownloadItem>& item)
{
    if (!item)
    {
        return;
    }
    m_downloadItems.push_back(item);
    // The callback holds weak pointers, so a change still under way keeps neither the controller
    // nor the item alive. The loop pointer is copied for the same reason: the callback must not
    // read members of a controller that may be gone.
    const std::weak_ptr<PasteboardDownloadController> self = weak_from_this();
    const std::weak_ptr<PasteboardDownloadItem> weakItem = item;
    klplatform::MainLoop* loop = m_loop;
    item->StartDownloadOnQueue(*m_downloadQueue,
                               [self, weakItem, loop]()
                               {
                                   klplatform::MainLoop& target =
                                       loop ? *loop : klplatform::MainLoop::Instance();
                                   target.Post(
                                       [self, weakItem]()
                                       {
                                           const auto controller = self.lock();
                                           const auto changed = weakItem.lock();
                                           if (controller && changed)
                                           {
                                               controller->ItemChanged(changed);
                                           }
                                       });
                               });
    // An empty folder has ended at once; its row still appears and goes.
    Update();
    // Update shows the row first, then ItemChanged removes it if the item has already ended; for a
    // running item the second call only redraws.
    ItemChanged(item);
}

void PasteboardDownloadController::DidCancelForItem(
    const std::shared_ptr<PasteboardDownloadItem>& item)
{
    if (item)
    {
        // The row stays for now, since only ItemChanged takes items off the list.
        item->Stop();
    }
}

std::size_t PasteboardDownloadController::GetVisibleRowCount() const
{
    return m_shownRows;
}

void PasteboardDownloadController::ItemChanged(const std::shared_ptr<PasteboardDownloadItem>& item)
{
    // Several changes may be posted for one item, and those that arrive after its removal find
    // nothing and are ignored.
    const auto found = std::find(m_downloadItems.begin(), m_downloadItems.end(), item);
    if (found == m_downloadItems.end())
    {
        return;
    }
    if (item->GetDownloadState() != PasteboardDownloadItem::Running)
    {
        // The argument must not refer to an element of m_downloadItems, because the erase would
        // invalidate it before the Reset below. The posted callback passes a pointer of its own.
        m_downloadItems.erase(found);
        item->Reset();
    }
    Update();
}

void PasteboardDownloadController::Update()
{
    // The rows first drop the labels of rows that went.
    for (std::size_t row = m_downloadItems.size(); row < m_labelledRows; ++row)
    {
        // Rows are numbered by position from 1. With three rows labelled and two items left, row
        // is 2 and the labels of "row 3" go; the loop below then rewrites rows 1 and 2 with the
        // items that moved up.
        m_window->RemoveLabel("row " + std::to_string(row + 1));
        m_window->RemoveLabel("row " + std::to_string(row + 1) + " progress");
    }
    for (std::size_t row = 0; row < m_downloadItems.size(); ++row)
    {
        const auto& item = m_downloadItems[row];
        m_window->SetLabel("row " + std::to_string(row + 1),
                           klhelper::WStringToUtf8(item->GetTitle()));
        m_window->SetLabel("row " + std::to_string(row + 1) + " progress",
                           klhelper::WStringToUtf8(item->GetSubtitle()));
    }
    // Counts every labelled row, also those beyond the visible maximum, so the next call knows
    // which labels to remove. m_shownRows holds the capped number.
    m_labelledRows = m_downloadItems.size();
    m_shownRows = std::min(m_downloadItems.size(), kMaximumVisibleRows);
    if (m_downloadItems.empty())
    {
        m_window->SetButtons({});
        m_window->Hide();
        return;
    }
    const std::weak_ptr<PasteboardDownloadController> self = weak_from_this();
    // The window keeps this callback and the controller keeps the window, so a shared pointer here
    // would form a cycle and the controller would never be destroyed.
    m_window->SetButtons({{"cancel", "\x1b", true,
                           [self]()
                           {
                               const auto controller = self.lock();
                               // The list is read when the button is pressed, so the cancel hits
                               // the oldest item still listed then, not the one that was first at
                               // the last redraw.
                               if (controller && !controller->m_downloadItems.empty())
                               {
                                   controller->DidCancelForItem(
                                       controller->m_downloadItems.front());
                               }
                           }}});
    m_window->Show();
}

}  // namespace kldatatransceiver
