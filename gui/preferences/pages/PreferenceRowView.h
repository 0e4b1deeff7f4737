#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// One line of an options page: a right-aligned label and the control that
// edits one preference (a check box, a pop-up, a field), side by side. It
// prints as one line, "<label>: <what the control shows>", followed by
// " (modified)", " (enforced)" and " (disabled)" as they hold; the control
// prints only inside it, and still takes the window's `set`, `choose` and
// `press` lines. Main thread.
class PreferenceRowView : public klplatform::StackView
{
public:
    // The row with its label and control arranged: a view learns its
    // superview only from a shared owner, so that its changes reach the
    // window (printed again, drawn again).
    static std::shared_ptr<PreferenceRowView> Create(
        std::string label, std::shared_ptr<klplatform::HeadlessView> control);

    struct PrivateTag
    {
    };
    PreferenceRowView(PrivateTag, std::string label,
                      std::shared_ptr<klplatform::HeadlessView> control);

    const std::shared_ptr<klplatform::TextView>& Label() const { return m_label; }
    const std::shared_ptr<klplatform::HeadlessView>& Control() const { return m_control; }
    // The states the line prints after the control's value; `disabled`
    // also disables the control.
    void SetStates(bool modified, bool enforced, bool disabled);

    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

private:
    std::shared_ptr<klplatform::TextView> m_label;
    std::shared_ptr<klplatform::HeadlessView> m_control;
    bool m_modified = false;
    bool m_enforced = false;
    bool m_disabled = false;
};

}  // namespace klgui
