#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/views/SegmentedView.h"

namespace klgui
{

// One entry of a session window's toolbar as its controller describes it:
// which item the toolbar builds (`type`), the segment's label, tool tip,
// images, menu, tag, place, visibility and enabled state, an optional
// binding of a model property, settings by type and further segments.
// Main thread.
struct KLToolbarItemParameter
{
    // What the toolbar builds for the entry.
    enum Type
    {
        kSegmented = 0,
        kLabel = 1,
        kSpacer = 2,
        kFlexibleSpace = 3,
    };
    // The settings by type: "bezeled" (label items) and "width" (spacers).
    struct TypeSpecificInfo
    {
        std::optional<bool> bezeled;
        std::optional<double> width;
    };

    int type = kSegmented;
    std::string label;
    std::string tooltip;
    int tag = 0;
    int position = 0;
    bool hidden = false;
    bool enabled = true;
    int visibilityPriority = 0;
    std::string identifier;
    klplatform::ImageRef image;
    klplatform::ImageRef alternateImage;
    std::shared_ptr<klplatform::HeadlessMenu> menu;
    std::string bindKey;
    std::shared_ptr<KLObservableObject> bindObj;
    TypeSpecificInfo typeSpecificInfo;
    std::vector<std::shared_ptr<KLToolbarItemParameter>> subToolbarItemParameters;

    // Appends a further segment; a missing one is ignored.
    void AddSubToolbarItemParameter(std::shared_ptr<KLToolbarItemParameter> parameter);
    // The entry itself followed by its sub-entries.
    static std::vector<std::shared_ptr<KLToolbarItemParameter>> ArrayOfToolbarItemParameter(
        const std::shared_ptr<KLToolbarItemParameter>& entry);
};

using KLToolbarItemParameters = std::vector<std::shared_ptr<KLToolbarItemParameter>>;

}  // namespace klgui
