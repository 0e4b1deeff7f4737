#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/ContainerViews.h"

namespace klplatform
{
class ButtonView;
class ImageView;
class ProgressView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLWidgetFileInfoContainer;

// The row of one file in the file-share widget: the file's picture, its
// name over its size and owner, its progress, and one picture button for
// each action the file allows ("Download <name>", "Open <name>", "Open
// folder <name>", "Save copy <name>", "Remove <name>", "Cancel <name>").
// It prints "File <name>: <bytes> bytes, owner <owner>, <state>, <percent>
// %"; its buttons print on their own lines. Main thread for changes; any
// thread reads.
class FileShareItemView : public klplatform::StackView
{
public:
    explicit FileShareItemView(std::shared_ptr<KLWidgetFileInfoContainer> item);
    // Builds the parts; call once after construction.
    void Build();
    // Shows the item's current values and actions.
    void Refresh();

    const std::shared_ptr<KLWidgetFileInfoContainer>& GetItem() const { return m_item; }
    // A double click: download when the file may be downloaded, else open
    // it when it may be opened.
    void DoubleClicked();

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    struct Action;
    // The action buttons, in the order the row shows them.
    static const Action* ItemActions(std::size_t& count);

    const std::shared_ptr<KLWidgetFileInfoContainer> m_item;
    // The printed line, kept under the tree lock.
    std::pair<std::string, std::string> m_line;
    std::shared_ptr<klplatform::ImageView> m_picture;
    std::shared_ptr<klplatform::TextView> m_name;
    std::shared_ptr<klplatform::TextView> m_info;
    std::shared_ptr<klplatform::TextView> m_load;
    std::shared_ptr<klplatform::ProgressView> m_progress;
    std::vector<std::shared_ptr<klplatform::ButtonView>> m_buttons;
};

}  // namespace klgui
