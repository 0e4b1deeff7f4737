/*
 * Runs a button whose menu entries are built by a callback each time it opens. Open asks the
 * opener for entries and stores them; ChooseOpened finds an action among the stored ones, closes
 * the menu and runs it, and Choose does both in turn. Presses, clicks and tool tip presses all end
 * in Open. The tree lock guards the opener, the entries and the open flag, but is released before
 * the opener or an entry's action is called.
 */
#include "platform/application/windows/views/MenuButtonView.h"

#include <utility>

#include "platform/application/windows/views/ViewDescription.h"
#include "platform/text/TextParts.h"

namespace klplatform
{

MenuButtonView::MenuButtonView(std::string name, std::string picture, std::string toolTip)
    : NamedValueView("Menu button", std::move(name)), m_picture(std::move(picture))
{
    SetToolTip(std::move(toolTip));
}

std::string MenuButtonView::GetPicture() const
{
    const auto lock = ViewTreeLock();
    return m_picture;
}

void MenuButtonView::SetOpener(Opener opener)
{
    const auto lock = ViewTreeLock();
    m_opener = std::move(opener);
}

bool MenuButtonView::Open()
{
    Opener opener;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree() || !m_opener)
        {
            return false;
        }
        // A copy is run, so a SetOpener made meanwhile, even by the opener itself, cannot destroy
        // the function while it runs.
        opener = m_opener;
    }
    // Outside the lock: the opener reads its owner's state and may change
    // the window.
    std::vector<WindowMenuEntry> entries = opener();
    {
        const auto lock = ViewTreeLock();
        // Entries and flag change in one hold of the lock, so a reader that finds the menu newly
        // open also finds the entries built for it.
        m_entries = std::move(entries);
        m_open = true;
    }
    StateChanged();
    return true;
}

bool MenuButtonView::IsOpen() const
{
    const auto lock = ViewTreeLock();
    return m_open;
}

void MenuButtonView::CloseMenu()
{
    // m_entries is left alone, so GetEntries still returns the last entries after closing.
    Change(m_open, false);
}

std::vector<WindowMenuEntry> MenuButtonView::GetEntries() const
{
    const auto lock = ViewTreeLock();
    return m_entries;
}

bool MenuButtonView::Choose(const std::vector<std::string>& path, std::string& why)
{
    if (!Open())
    {
        why = "menu button \"" + GetName() + "\" is disabled or hidden";
        return false;
    }
    return ChooseOpened(path, why);
}

bool MenuButtonView::ChooseOpened(const std::vector<std::string>& path, std::string& why)
{
    std::function<void()> action;
    {
        const auto lock = ViewTreeLock();
        if (!m_open)
        {
            why = "the menu of \"" + GetName() + "\" is not open";
            return false;
        }
        // The entries are wrapped in one menu titled with the button's name, so the path must
        // start with that name too: for a button "Sort", the path "By", "Name" becomes "Sort",
        // "By", "Name".
        std::vector<std::string> full{GetName()};
        full.insert(full.end(), path.begin(), path.end());
        action = FindMenuAction({WindowMenu{GetName(), m_entries}}, full, why);
    }
    if (!action)
    {
        return false;
    }
    // Closing comes first, so a menu that the action opens again stays open. The action is held in
    // a local, so it outlives a rebuild of m_entries.
    CloseMenu();
    action();
    return true;
}

void MenuButtonView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::MenuButton;
    description.picture.normal = m_picture;
    description.bordered = false;
}

bool MenuButtonView::Act(const ViewAction& action)
{
    if (action.kind == ViewAction::Kind::Press)
    {
        return Open();
    }
    if (action.kind != ViewAction::Kind::Choose)
    {
        return false;
    }
    std::string why;
    // Does not open the menu: without a Press before it the choice fails. The reason is dropped,
    // as Act returns only a bool.
    return ChooseOpened(SplitText(action.text, kPathSeparator), why);
}

bool MenuButtonView::MouseClicked(const ViewPoint&)
{
    return Open();
}

bool MenuButtonView::PressShown(const std::string& text, PressBy by)
{
    // Open stands last, so the opener does not run for a text that does not match. The test for
    // empty text keeps an empty press from matching a button without a tool tip.
    return by == PressBy::ToolTip && !text.empty() && text == GetToolTip() && Open();
}

std::vector<std::string> MenuButtonView::PressableTexts() const
{
    if (!TakesPresses())
    {
        return {};
    }
    return {GetToolTip()};
}

void MenuButtonView::AppendPrintedLines(
    std::vector<std::pair<std::string, std::string>>& lines) const
{
    // Held over both parts, so the button's line and the menu lines after it show the same state.
    const auto lock = ViewTreeLock();
    NamedValueView::AppendPrintedLines(lines);
    if (m_open && !IsHidden())
    {
        for (auto& line : MenuPrintedLines({WindowMenu{GetName(), m_entries}}))
        {
            lines.push_back(std::move(line));
        }
    }
}

std::string MenuButtonView::PrintedValue() const
{
    return m_picture + " " + kMenuIndicator + DisabledNote();
}

}  // namespace klplatform
