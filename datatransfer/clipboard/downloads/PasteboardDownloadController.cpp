#include "datatransfer/clipboard/downloads/PasteboardDownloadController.h"

#include <algorithm>

#include "app/ui/Translation.h"
#include "core/text/TextConversion.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace kldatatransceiver
{
namespace
{

constexpr double kWindowWidth = 420;
constexpr double kRowHeight = 56;
constexpr double kMargin = 12;

// One download's row: its title, a progress bar and the progress text.
std::shared_ptr<klplatform::StackView> MakeRow(std::size_t number,
                                               const PasteboardDownloadItem& item)
{
    auto row = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 3);
    const std::string name = "row " + std::to_string(number);
    row->AddArranged(
        std::make_shared<klplatform::TextView>(name, klhelper::WStringToUtf8(item.GetTitle())),
        klplatform::ViewAlignment::Fill);
    auto bar = std::make_shared<klplatform::ProgressView>();
    bar->SetProgress(item.GetProgress());
    row->AddArranged(bar, klplatform::ViewAlignment::Fill);
    row->AddArranged(std::make_shared<klplatform::TextView>(
                         name + " progress", klhelper::WStringToUtf8(item.GetSubtitle()),
                         klplatform::TextStyle::Caption),
                     klplatform::ViewAlignment::Fill);
    return row;
}

}  // namespace

std::string PasteboardDownloadController::WindowTitle()
{
    return klhelper::ToUtf8(klui::StringWithFormatId(L"IDS_PASTEBOARD_DOWNLOAD_TITLE", {}));
}

PasteboardDownloadController::PasteboardDownloadController(klplatform::MainLoop* loop)
    : m_loop(loop),
      m_downloadQueue(std::make_unique<PasteboardDownloadQueue>()),
      m_window(klplatform::HeadlessWindow::Create(WindowTitle()))
{
    m_window->SetFrame({0, 0, kWindowWidth, kMargin * 2 + kRowHeight});
    const auto content = m_window->GetContentView();
    // The rows scroll once there are more than the window is sized for.
    const auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    scroll->SetFrame({0, 0, kWindowWidth, kMargin * 2 + kRowHeight});
    scroll->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    m_rows = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 8);
    scroll->AddSubview(m_rows);
    content->AddSubview(scroll);
}

PasteboardDownloadController::~PasteboardDownloadController()
{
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
    ItemChanged(item);
}

void PasteboardDownloadController::DidCancelForItem(
    const std::shared_ptr<PasteboardDownloadItem>& item)
{
    if (item)
    {
        item->Stop();
    }
}

std::size_t PasteboardDownloadController::GetVisibleRowCount() const
{
    return m_shownRows;
}

void PasteboardDownloadController::ItemChanged(const std::shared_ptr<PasteboardDownloadItem>& item)
{
    const auto found = std::find(m_downloadItems.begin(), m_downloadItems.end(), item);
    if (found == m_downloadItems.end())
    {
        return;
    }
    if (item->GetDownloadState() != PasteboardDownloadItem::Running)
    {
        m_downloadItems.erase(found);
        item->Reset();
    }
    Update();
}

void PasteboardDownloadController::Update()
{
    for (const auto& row : m_rows->GetSubviews())
    {
        row->RemoveFromSuperview();
    }
    for (std::size_t row = 0; row < m_downloadItems.size(); ++row)
    {
        m_rows->AddArranged(MakeRow(row + 1, *m_downloadItems[row]),
                            klplatform::ViewAlignment::Fill);
    }
    m_shownRows = std::min(m_downloadItems.size(), kMaximumVisibleRows);
    if (m_shownRows != 0)
    {
        klplatform::WindowFrame frame = m_window->GetFrame();
        const double height = kMargin * 2 + static_cast<double>(m_shownRows) * kRowHeight;
        // The top edge stays where it was.
        frame.y += frame.height - height;
        frame.height = height;
        m_window->SetFrame(frame);
    }
    if (m_downloadItems.empty())
    {
        m_window->SetButtons({});
        m_window->Hide();
        return;
    }
    const std::weak_ptr<PasteboardDownloadController> self = weak_from_this();
    m_window->SetButtons(
        {{klhelper::ToUtf8(klui::StringWithFormatId(L"IDS_CANCEL", {})), "\x1b", true,
          [self]()
          {
              const auto controller = self.lock();
              if (controller && !controller->m_downloadItems.empty())
              {
                  controller->DidCancelForItem(controller->m_downloadItems.front());
              }
          }}});
    m_window->Show();
}

}  // namespace kldatatransceiver
