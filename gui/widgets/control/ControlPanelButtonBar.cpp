#include "gui/widgets/control/ControlPanelButtonBar.h"

#include <algorithm>

#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{
namespace
{

constexpr double kButtonSpacing = 6;

}  // namespace

ControlPanelButtonBar::ControlPanelButtonBar()
    : StackView(klplatform::StackAxis::Horizontal, kButtonSpacing)
{
}

void ControlPanelButtonBar::SetButtons(const std::vector<Button>& buttons)
{
    // Any thread may set the buttons, as it set the window's own once; one at
    // a time, and the printed row (under the tree lock) sees either list.
    std::lock_guard<std::mutex> serial(m_settingMutex);
    if (KeepsViewsFor(buttons))
    {
        return;
    }
    std::vector<std::pair<std::string, std::shared_ptr<klplatform::ImageButtonView>>> shown;
    for (const Button& button : buttons)
    {
        // Unnamed: the bar prints the row in one line of its own.
        auto view = std::make_shared<klplatform::ImageButtonView>(
            "", klplatform::PictureStates{button.picture, "", "", ""}, button.title);
        view->SetAction(button.action);
        view->SetUnavailable(button.unavailable);
        shown.emplace_back(button.title, std::move(view));
    }
    {
        const auto lock = ViewTreeLock();
        m_buttons.swap(shown);
    }
    // Views tell their window outside the tree lock.
    for (const auto& [title, view] : shown)
    {
        view->RemoveFromSuperview();
    }
    for (const auto& [title, view] : GetButtonViews())
    {
        AddArranged(view, klplatform::ViewAlignment::Centre);
    }
    StateChanged();
}

bool ControlPanelButtonBar::KeepsViewsFor(const std::vector<Button>& buttons)
{
    const auto views = GetButtonViews();
    const auto same = [](const Button& button, const auto& shown)
    {
        const auto& [title, view] = shown;
        return button.title == title && button.picture == view->GetPictures().normal &&
               button.unavailable == view->GetUnavailableReason();
    };
    if (!std::equal(buttons.begin(), buttons.end(), views.begin(), views.end(), same))
    {
        return false;
    }
    for (std::size_t index = 0; index < buttons.size(); ++index)
    {
        views[index].second->SetAction(buttons[index].action);
    }
    return true;
}

std::vector<std::pair<std::string, std::shared_ptr<klplatform::ImageButtonView>>>
ControlPanelButtonBar::GetButtonViews() const
{
    const auto lock = ViewTreeLock();
    return m_buttons;
}

std::vector<std::string> ControlPanelButtonBar::GetTitles() const
{
    const auto lock = ViewTreeLock();
    std::vector<std::string> titles;
    for (const auto& [title, view] : m_buttons)
    {
        titles.push_back(title);
    }
    return titles;
}

std::optional<std::pair<std::string, std::string>> ControlPanelButtonBar::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    if (m_buttons.empty())
    {
        return std::nullopt;
    }
    std::string row;
    for (const auto& [title, view] : m_buttons)
    {
        const std::string unavailable = view->GetUnavailableReason();
        const std::string note = !unavailable.empty() ? " (unavailable: " + unavailable + ")"
                                 : view->IsEnabled()  ? ""
                                                      : " (disabled)";
        row += (row.empty() ? "[" : " [") + title + note + "]";
    }
    return std::make_pair(std::string("Buttons"), row);
}

}  // namespace klgui
