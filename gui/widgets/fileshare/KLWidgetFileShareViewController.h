#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klplatform
{
class ButtonView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetFileInfoContainer;
class KLWidgetFileShareMediator;
class FileShareItemView;

// The file-share widget's box: the list of offered files, one item row each
// (FileShareItemView, printed "File <name>: <size>, <owner>, <state>,
// <progress>" with the buttons its actions allow), and the "Add files"
// button. The list grows by 34 points an item up to five rows; the box
// takes files dropped on it while the mediator's canShare allows it.
//
// The mediator sends it the items (AddFileShareItem,
// RemoveFileShareItemWithIdentifier) and the can-share state
// (SetDropAllowed); it sends the mediator the person's files to share.
//
// Threads: the main thread.
class KLWidgetFileShareViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetFileShareView";
    // The content before any item: the strip below the list, the "Add
    // files" button (32 points) with the box's margins around the list.
    static constexpr CSize kContentSize{255, 52};
    // Each item's size in the list; the list shows at most five rows.
    static constexpr double kItemWidth = 255;
    static constexpr double kItemHeight = 34;
    static constexpr std::size_t kMaxVisibleRows = 5;
    static constexpr const char* kAddFilesButton = "Add files";
    // Why files cannot be added: the session does not let this side share.
    static constexpr const char* kCannotShareReason = "you may not share files in this session";

    // The answers to a drag entering the box.
    static constexpr int kDragOperationNone = 0;
    static constexpr int kDragOperationCopy = 1;

    KLWidgetFileShareViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                    bool expanded);
    ~KLWidgetFileShareViewController() override;

    std::shared_ptr<KLWidgetFileShareMediator> GetFileShareMediator() const;

    // Appends the item; an empty one is ignored.
    void AddFileShareItem(const std::shared_ptr<KLWidgetFileInfoContainer>& item);
    // Removes every item of that file id; an unknown id changes nothing.
    void RemoveFileShareItemWithIdentifier(std::uint32_t identifier);
    const std::vector<std::shared_ptr<KLWidgetFileInfoContainer>>& GetFileItems() const;

    // The mediator's canShare: whether files may be added (dropped, or
    // through "Add files").
    void SetDropAllowed(bool allowed);
    bool IsDropAllowed() const;

    // A drag of file paths entering the box: copy while drops are allowed
    // and the drag holds file names, else none.
    int DraggingEntered(bool holdsFileNames) const;
    // Dropped paths go to the mediator; always accepted.
    bool PerformDragOperation(const std::vector<std::string>& paths);
    // The "Add files" action: the mediator's chooser of local files.
    void AddFilesToShare();

    void UpdateWidgetSize() override;

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    // The item's row in the list (made once the box has its content).
    void AddItemView(const std::shared_ptr<KLWidgetFileInfoContainer>& item);
    void FilesFromDragOperation(const std::vector<std::string>& paths);
    void ShowAddFilesState();
    void ShowEmptyLine();

    std::vector<std::shared_ptr<KLWidgetFileInfoContainer>> m_fileItems;
    std::vector<std::shared_ptr<FileShareItemView>> m_itemViews;
    bool m_dropAllowed = false;
    // Made by BuildContent.
    std::shared_ptr<klplatform::StackView> m_list;
    std::shared_ptr<klplatform::TextView> m_empty;
    std::shared_ptr<klplatform::ButtonView> m_addFiles;
};

}  // namespace klgui
