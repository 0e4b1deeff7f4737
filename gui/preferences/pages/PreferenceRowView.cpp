#include "gui/preferences/pages/PreferenceRowView.h"

namespace klgui
{

std::shared_ptr<PreferenceRowView> PreferenceRowView::Create(
    std::string label, std::shared_ptr<klplatform::HeadlessView> control)
{
    auto row =
        std::make_shared<PreferenceRowView>(PrivateTag{}, std::move(label), std::move(control));
    row->AddArranged(row->m_label, klplatform::ViewAlignment::Centre);
    row->AddArranged(row->m_control, klplatform::ViewAlignment::Centre);
    return row;
}

PreferenceRowView::PreferenceRowView(PrivateTag, std::string label,
                                     std::shared_ptr<klplatform::HeadlessView> control)
    : StackView(klplatform::StackAxis::Horizontal, 8),
      // Named so that the lines' labels line up in one column.
      m_label(
          std::make_shared<klplatform::TextView>(klplatform::kRowNameViewName, std::move(label))),
      m_control(std::move(control))
{
    // The page adds the colon (AddColonToLabels).
    std::string text = m_label->GetText();
    while (!text.empty() && text.back() == ':')
    {
        text.pop_back();
    }
    m_label->SetText(std::move(text));
    m_label->SetAlignment(klplatform::ViewAlignment::Trailing);
}

void PreferenceRowView::SetStates(bool modified, bool enforced, bool disabled)
{
    {
        const auto lock = ViewTreeLock();
        if (m_modified == modified && m_enforced == enforced && m_disabled == disabled)
        {
            return;
        }
        m_modified = modified;
        m_enforced = enforced;
        m_disabled = disabled;
    }
    m_control->SetEnabled(!disabled);
    StateChanged();
}

std::optional<std::pair<std::string, std::string>> PreferenceRowView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    std::string label = m_label->GetText();
    // The page's labels end in a colon once shown; the line has its own.
    if (!label.empty() && label.back() == ':')
    {
        label.pop_back();
    }
    std::string value;
    if (const auto shown = m_control->PrintedLine())
    {
        value = shown->second;
    }
    // The control's own " (disabled)" gives way to the row's.
    const std::string disabledMark = " (disabled)";
    if (value.size() >= disabledMark.size() &&
        value.compare(value.size() - disabledMark.size(), disabledMark.size(), disabledMark) == 0)
    {
        value.erase(value.size() - disabledMark.size());
    }
    value += std::string(m_modified ? " (modified)" : "") + (m_enforced ? " (enforced)" : "") +
             (m_disabled ? " (disabled)" : "");
    return std::make_pair(std::move(label), std::move(value));
}

void PreferenceRowView::AppendPrintedLines(
    std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (IsHidden())
    {
        return;
    }
    lines.push_back(*PrintedLine());
}

}  // namespace klgui
