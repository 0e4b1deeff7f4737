/*
 * Builds and refreshes one row of the file list from a shared item that supplies the file's values
 * and carries out its actions. Build makes the views and one button for each entry of a static
 * action table, then calls Refresh, which copies the item's current values into the views and
 * shows or hides each button by its flag. A button press or a double click makes the item re-read
 * its flags before one of its methods runs. The printed line is kept apart from the views, because
 * it may be read on other threads.
 */
#include "gui/widgets/fileshare/FileShareItemView.h"

#include <iterator>

#include "core/text/TextConversion.h"
#include "datatransfer/filesharing/FSFileInfo.h"
#include "datatransfer/filesharing/FileInfoContainer.h"
#include "gui/widgets/fileshare/KLWidgetFileInfoContainer.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace sharing = kldatatransceiver::FileSharing;

namespace file_share_item_view
{

// The file's picture and the action buttons' pictures, in points.
constexpr double kPictureSize = 24;
constexpr double kButtonPictureSize = 16;

// These words go into the printed line only. A state outside the three cases prints as "unknown"
// rather than failing.
const char* StateName(std::uint32_t state)
{
    switch (state)
    {
        case sharing::FSFileStateOffered:
            return "offered";
        case sharing::FSFileStateDownloading:
            return "downloading";
        case sharing::FSFileStateDownloaded:
            return "downloaded";
        default:
            return "unknown";
    }
}

}  // namespace file_share_item_view

// One action button: what it is pressed by ("<verb> <name>"), its picture,
// the flag that offers it and what it does.
struct FileShareItemView::Action
{
    const char* verb;
    const char* picture;
    // A pointer to member, applied to a MenuFlags value at each refresh, so the table itself holds
    // no state of a particular item.
    bool KLWidgetFileInfoContainer::MenuFlags::*flag;
    void (KLWidgetFileInfoContainer::*run)();
};

FileShareItemView::FileShareItemView(std::shared_ptr<KLWidgetFileInfoContainer> item)
    : StackView(klplatform::StackAxis::Horizontal, 4), m_item(std::move(item))
{
}

void FileShareItemView::Build()
{
    using namespace file_share_item_view;
    m_picture =
        std::make_shared<klplatform::ImageView>("", m_item->GetImage(), kPictureSize, kPictureSize);
    AddArranged(m_picture, klplatform::ViewAlignment::Centre);
    // Two lines beside the picture, taking the room the buttons at the
    // row's end leave: the name and the progress in percent above; below,
    // the size and owner, or the bar while the file is downloading. A name
    // or owner too long for a narrow row is shortened in its middle. A row
    // stays 34 points high.
    auto lines = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 1);
    auto top = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 4);
    m_name = std::make_shared<klplatform::TextView>();
    m_name->SetElides(true);
    top->AddArranged(m_name, klplatform::ViewAlignment::Leading, true);
    m_load = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Caption);
    top->AddArranged(m_load, klplatform::ViewAlignment::Centre);
    lines->AddArranged(top, klplatform::ViewAlignment::Fill);
    m_info = std::make_shared<klplatform::TextView>("", "", klplatform::TextStyle::Caption);
    m_info->SetTextColour("KLColorIdRunnerTextColor");
    m_info->SetElides(true);
    lines->AddArranged(m_info, klplatform::ViewAlignment::Fill);
    m_progress = std::make_shared<klplatform::ProgressView>();
    lines->AddArranged(m_progress, klplatform::ViewAlignment::Fill);
    AddArranged(lines, klplatform::ViewAlignment::Centre, true);
    std::size_t count = 0;
    const Action* actions = ItemActions(count);
    // The button closures hold the item weakly: a button that outlives the row does not keep the
    // item alive, and pressing it then does nothing.
    const std::weak_ptr<KLWidgetFileInfoContainer> weak = m_item;
    for (std::size_t i = 0; i < count; ++i)
    {
        const Action action = actions[i];
        auto button = std::make_shared<klplatform::ButtonView>();
        button->SetImage({action.picture, kButtonPictureSize, kButtonPictureSize});
        button->SetBordered(false);
        button->SizeToFit();
        button->SetAction(
            [weak, action]
            {
                if (const auto item = weak.lock())
                {
                    // The flags are current when the person acts.
                    item->UpdateMenu();
                    ((*item).*action.run)();
                }
            });
        AddArranged(button, klplatform::ViewAlignment::Centre);
        // The vector keeps the table's order, because Refresh pairs button i with action i.
        m_buttons.push_back(std::move(button));
    }
    // The texts are still empty and no button is hidden yet, so the first refresh completes the
    // row.
    Refresh();
}

// Shows the flags as the item last computed them and does not call UpdateMenu itself. After a
// change of the file's options the item has to be updated first, or the row keeps the old buttons.
// Needs the views that Build makes.
void FileShareItemView::Refresh()
{
    const std::shared_ptr<sharing::FileInfoContainer> container = m_item->GetFileInfoContainer();
    const std::string name = klhelper::WStringToUtf8(m_item->GetName());
    const std::optional<std::wstring> load = m_item->GetLoad();
    const std::uint32_t progress = container->GetProgress();
    {
        // PrintedLine copies the pair under the same lock, so a reader never gets a new name with
        // old values. The inner scope releases the lock before the views are changed.
        const auto lock = ViewTreeLock();
        m_line = {"File " + name, std::to_string(container->GetSize()) + " bytes, owner " +
                                      klhelper::WStringToUtf8(container->GetOwnerName()) + ", " +
                                      file_share_item_view::StateName(container->GetState()) +
                                      ", " + std::to_string(progress) + " %"};
    }
    m_picture->SetPicture(m_item->GetImage());
    m_name->SetText(name);
    m_info->SetText(klhelper::WStringToUtf8(m_item->GetInfo()));
    m_load->SetText(load ? klhelper::WStringToUtf8(*load) : std::string());
    // The size line and the bar take the same place under the name, so exactly one of them is
    // hidden at a time.
    const bool downloading = container->GetState() == sharing::FSFileStateDownloading;
    m_info->SetHidden(downloading);
    m_progress->SetHidden(!downloading);
    // The bar takes a fraction: 40 percent becomes 0.4. Dividing by 100 as an integer would give 0
    // for every value below 100.
    m_progress->SetProgress(progress / 100.0);
    std::size_t count = 0;
    const Action* actions = ItemActions(count);
    const KLWidgetFileInfoContainer::MenuFlags flags = m_item->GetMenuFlags();
    for (std::size_t i = 0; i < count && i < m_buttons.size(); ++i)
    {
        // The tool tip contains the file's name, so it is written again on each refresh together
        // with the name itself.
        m_buttons[i]->SetToolTip(std::string(actions[i].verb) + " " + name);
        m_buttons[i]->SetHidden(!(flags.*actions[i].flag));
    }
    StateChanged();
}

// Download goes first when both flags are set, and the double click does nothing when neither is.
// The flags are re-read here because the options may have changed since the last refresh.
void FileShareItemView::DoubleClicked()
{
    m_item->UpdateMenu();
    const KLWidgetFileInfoContainer::MenuFlags flags = m_item->GetMenuFlags();
    if (flags.download)
    {
        m_item->DownloadTo();
    }
    else if (flags.open)
    {
        m_item->Open();
    }
}

std::optional<std::pair<std::string, std::string>> FileShareItemView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    return m_line;
}

// Returns a table that is built once and lives as long as the process, so the pointer stays valid;
// count receives its length.
const FileShareItemView::Action* FileShareItemView::ItemActions(std::size_t& count)
{
    using Flags = KLWidgetFileInfoContainer::MenuFlags;
    using Item = KLWidgetFileInfoContainer;
    // Build and Refresh both walk this table, so a new action needs only its entry here, with a
    // flag that UpdateMenu fills.
    static const FileShareItemView::Action kActions[] = {
        {"Download", "fileshare_download", &Flags::download, &Item::DownloadTo},
        {"Open", "fileshare_open", &Flags::open, &Item::Open},
        {"Open folder", "fileshare_show_folder", &Flags::folder, &Item::OpenContainingFolder},
        {"Save copy", "fileshare_save_copy", &Flags::save, &Item::SaveCopyAs},
        {"Cancel", "fileshare_cancel", &Flags::cancel, &Item::Cancel},
        {"Remove", "fileshare_remove", &Flags::remove, &Item::Remove},
    };
    count = std::size(kActions);
    return kActions;
}

}  // namespace klgui
