#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/fileshare/KLWidgetFileShare2.h"
#include "gui/widgets/fileshare/KLWidgetFileShareMediator.h"

namespace klgui
{

// The file-share widget (type 1024) of this program: the platform-neutral
// widget joined with its box in the panel. It puts the files into the box
// (through the mediator's view controller; a file's new description or
// progress is posted as KLWidgetFileInfoContainer's notifications with the
// file id), keeps the mediator's `canShare` current, asks whether a
// downloaded file replaces one of the same name and makes the cloud file
// picker's window.
//
// Threads: as KLWidgetFileShare2; the screen operations on the main thread.
// AskOverwrite blocks the main thread in a modal box until it is answered.
class KLWidgetFileShare2OSX : public MacWidget<KLWidgetFileShare2, KLWidgetFileShareMediator>
{
public:
    static constexpr int kResizeMode = 0;

    KLWidgetFileShare2OSX(std::weak_ptr<IControl> control, bool collapsed);

    void UpdateFileItem(unsigned kind, std::uint32_t fileId) override;
    void UpdateCanShare() override;
    int AskOverwrite(const std::wstring& path) override;
    std::shared_ptr<CloudStorage::ICloudFilePickerWindow> CreateCloudFilePicker() override;

    // The header's menu is the add-files menu with the meeting option.
    std::vector<WidgetMenuEntry> GetMenuItems() const override;
    void OnWidgetMenuItem(std::uint32_t identifier) override;

    // The answer of the overwrite question for the index of its pressed
    // button (skip, cancel the transfer, overwrite): a closed box (-1) and
    // the indexes 3 and 4 cancel, any other index answers nothing.
    static int OverwriteAnswerForButton(int button);

private:
    std::shared_ptr<KLWidgetFileShareMediator> FileShareMediator() const;
    std::shared_ptr<KLWidgetFileShareViewController> FileShareViewController() const;
};

}  // namespace klgui
