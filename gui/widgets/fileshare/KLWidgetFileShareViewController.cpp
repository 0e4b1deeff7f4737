#include "gui/widgets/fileshare/KLWidgetFileShareViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "gui/widgets/fileshare/FileShareItemView.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2OSX.h"
#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace file_share_view_controller
{
// The height of the strip below the list that holds "Add files".
constexpr double kAddFilesStripHeight = KLWidgetFileShareViewController::kContentSize.cy;
constexpr const char* kNothingShared = "No file is shared in this session yet.";
}  // namespace file_share_view_controller

KLWidgetFileShareViewController::KLWidgetFileShareViewController(
    std::weak_ptr<KLWidgetMediator> mediator, bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize)
{
}

KLWidgetFileShareViewController::~KLWidgetFileShareViewController() = default;

std::shared_ptr<KLWidgetFileShareMediator> KLWidgetFileShareViewController::GetFileShareMediator()
    const
{
    return std::dynamic_pointer_cast<KLWidgetFileShareMediator>(GetWidgetMediator());
}

void KLWidgetFileShareViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    const std::weak_ptr<KLWidgetFileShareViewController> weak =
        std::static_pointer_cast<KLWidgetFileShareViewController>(shared_from_this());
    auto column = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);
    m_list = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 0);
    auto scroll = std::make_shared<klplatform::ScrollAreaView>();
    scroll->AddSubview(m_list);
    column->AddArranged(scroll, klplatform::ViewAlignment::Fill);
    m_empty = std::make_shared<klplatform::TextView>("", file_share_view_controller::kNothingShared,
                                                     klplatform::TextStyle::Caption);
    m_empty->SetTextColour("KLColorIdRunnerTextColor");
    m_empty->SetWraps(true);
    column->AddArranged(m_empty, klplatform::ViewAlignment::Fill);
    m_addFiles = std::make_shared<klplatform::ButtonView>(kAddFilesButton);
    m_addFiles->SizeToFit();
    m_addFiles->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->AddFilesToShare();
            }
        });
    column->AddArranged(m_addFiles, klplatform::ViewAlignment::Trailing);
    window.GetContentView()->AddSubview(column);
    // Drops and "Add files" follow the mediator's canShare, which it sets
    // here as it changes.
    if (const auto mediator = GetFileShareMediator())
    {
        m_dropAllowed = mediator->GetCanShare();
    }
    for (const auto& item : m_fileItems)
    {
        AddItemView(item);
    }
    ShowEmptyLine();
    ShowAddFilesState();
}

void KLWidgetFileShareViewController::AddFileShareItem(
    const std::shared_ptr<KLWidgetFileInfoContainer>& item)
{
    if (!item)
    {
        return;
    }
    m_fileItems.push_back(item);
    // What goes wrong with the item shows in the widget's message box.
    const std::weak_ptr<KLWidgetFileShareMediator> weakMediator = GetFileShareMediator();
    item->SetMessageHandler(
        [weakMediator](const std::wstring& text)
        {
            const auto mediator = weakMediator.lock();
            const auto widget = mediator ? mediator->GetFileShareWidget().lock() : nullptr;
            if (widget)
            {
                widget->ShowMessage(text);
            }
        });
    if (m_list)
    {
        AddItemView(item);
    }
    ShowEmptyLine();
    UpdateWidgetSize();
}

void KLWidgetFileShareViewController::AddItemView(
    const std::shared_ptr<KLWidgetFileInfoContainer>& item)
{
    auto view = std::make_shared<FileShareItemView>(item);
    view->Build();
    m_list->AddArranged(view, klplatform::ViewAlignment::Fill);
    const std::weak_ptr<FileShareItemView> weakView = view;
    item->SetChangeHandler(
        [weakView]
        {
            if (const auto shown = weakView.lock())
            {
                shown->Refresh();
            }
        });
    m_itemViews.push_back(std::move(view));
}

void KLWidgetFileShareViewController::RemoveFileShareItemWithIdentifier(std::uint32_t identifier)
{
    const auto matches = [identifier](const std::shared_ptr<KLWidgetFileInfoContainer>& item)
    { return item->GetItemIdentifier() == identifier; };
    // Partitioned, not removed: the items that go are still needed below.
    const auto removed =
        std::stable_partition(m_fileItems.begin(), m_fileItems.end(),
                              [&matches](const std::shared_ptr<KLWidgetFileInfoContainer>& item)
                              { return !matches(item); });
    if (removed == m_fileItems.end())
    {
        return;
    }
    for (auto it = removed; it != m_fileItems.end(); ++it)
    {
        (*it)->SetChangeHandler(nullptr);
    }
    m_fileItems.erase(removed, m_fileItems.end());
    for (auto it = m_itemViews.begin(); it != m_itemViews.end();)
    {
        if (matches((*it)->GetItem()))
        {
            (*it)->RemoveFromSuperview();
            it = m_itemViews.erase(it);
        }
        else
        {
            ++it;
        }
    }
    ShowEmptyLine();
    UpdateWidgetSize();
}

const std::vector<std::shared_ptr<KLWidgetFileInfoContainer>>&
KLWidgetFileShareViewController::GetFileItems() const
{
    return m_fileItems;
}

void KLWidgetFileShareViewController::SetDropAllowed(bool allowed)
{
    m_dropAllowed = allowed;
    ShowAddFilesState();
}

bool KLWidgetFileShareViewController::IsDropAllowed() const
{
    return m_dropAllowed;
}

int KLWidgetFileShareViewController::DraggingEntered(bool holdsFileNames) const
{
    return m_dropAllowed && holdsFileNames ? kDragOperationCopy : kDragOperationNone;
}

bool KLWidgetFileShareViewController::PerformDragOperation(const std::vector<std::string>& paths)
{
    if (!paths.empty())
    {
        FilesFromDragOperation(paths);
    }
    return true;
}

void KLWidgetFileShareViewController::AddFilesToShare()
{
    if (const auto mediator = GetFileShareMediator())
    {
        mediator->ShowChooseLocalFiles();
    }
}

void KLWidgetFileShareViewController::FilesFromDragOperation(const std::vector<std::string>& paths)
{
    if (const auto mediator = GetFileShareMediator())
    {
        mediator->AddDroppedFiles(paths);
    }
}

void KLWidgetFileShareViewController::UpdateWidgetSize()
{
    const std::size_t rows =
        m_fileItems.size() <= kMaxVisibleRows - 1 ? m_fileItems.size() : kMaxVisibleRows;
    const double height = static_cast<double>(rows) * kItemHeight;
    // The list lies above the "Add files" strip.
    const double contentHeight = height + file_share_view_controller::kAddFilesStripHeight;
    if (std::fabs(contentHeight - GetWidgetContentHeight()) >=
        std::numeric_limits<float>::epsilon())
    {
        SetWidgetContentHeight(contentHeight);
        PostWidgetNotification(kSizeChangedNotification);
    }
}

void KLWidgetFileShareViewController::ShowEmptyLine()
{
    if (m_empty)
    {
        m_empty->SetHidden(!m_fileItems.empty());
    }
}

void KLWidgetFileShareViewController::ShowAddFilesState()
{
    if (!m_addFiles)
    {
        return;
    }
    m_addFiles->SetUnavailable(m_dropAllowed ? "" : kCannotShareReason);
}

}  // namespace klgui
