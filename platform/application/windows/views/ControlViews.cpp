#include "platform/application/windows/views/ControlViews.h"

#include <algorithm>
#include <memory>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/MenuButtonView.h"

namespace klplatform
{

ImageButtonView::ImageButtonView(std::string name, PictureStates pictures, std::string toolTip)
    : NamedValueView("Image button", std::move(name)), m_pictures(std::move(pictures))
{
    SetToolTip(std::move(toolTip));
}

void ImageButtonView::SetPictures(PictureStates pictures)
{
    Change(m_pictures, std::move(pictures));
}

PictureStates ImageButtonView::GetPictures() const
{
    const auto lock = ViewTreeLock();
    return m_pictures;
}

void ImageButtonView::SetAction(Action action)
{
    const auto lock = ViewTreeLock();
    m_action = std::move(action);
}

bool ImageButtonView::PerformClick()
{
    Action action;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree() || !m_action)
        {
            return false;
        }
        action = m_action;
    }
    action();
    return true;
}

void ImageButtonView::SetWindowMenu(std::string menuTitle)
{
    Change(m_windowMenu, std::move(menuTitle));
}

std::string ImageButtonView::GetWindowMenu() const
{
    const auto lock = ViewTreeLock();
    return m_windowMenu;
}

void ImageButtonView::SetMenu(std::vector<WindowMenuEntry> entries)
{
    {
        const auto lock = ViewTreeLock();
        // A menu rebuilt from unchanged state takes its new actions quietly:
        // the window shows nothing new.
        const bool same = ShowSameEntries(m_menu, entries);
        m_menu = std::move(entries);
        if (same)
        {
            return;
        }
    }
    StateChanged();
}

std::vector<WindowMenuEntry> ImageButtonView::GetMenu() const
{
    const auto lock = ViewTreeLock();
    return m_menu;
}

void ImageButtonView::SetMenuPrefix(std::string prefix)
{
    {
        const auto lock = ViewTreeLock();
        if (m_menuPrefix == prefix)
        {
            return;
        }
        m_menuPrefix = std::move(prefix);
    }
    StateChanged();
}

std::string ImageButtonView::ShownMenuTitle(const WindowMenuEntry& entry) const
{
    const auto lock = ViewTreeLock();
    const bool prefixed =
        !m_menuPrefix.empty() && entry.title.compare(0, m_menuPrefix.size(), m_menuPrefix) == 0;
    return prefixed ? entry.title.substr(m_menuPrefix.size()) : entry.title;
}

namespace
{
bool MenuEntryActs(const WindowMenuEntry& entry)
{
    return entry.enabled && entry.unavailable.empty() && entry.action;
}
}  // namespace

bool ImageButtonView::ChooseMenuEntry(std::size_t index)
{
    return ChooseMenuEntryWhere([index](std::size_t at, const WindowMenuEntry&)
                                { return at == index; });
}

bool ImageButtonView::ChooseMenuEntryTitled(const std::string& title)
{
    return ChooseMenuEntryWhere([&title](std::size_t, const WindowMenuEntry& entry)
                                { return entry.title == title; });
}

bool ImageButtonView::ChooseMenuEntryWhere(
    const std::function<bool(std::size_t, const WindowMenuEntry&)>& chosen)
{
    std::function<void()> action;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree())
        {
            return false;
        }
        std::size_t at = 0;
        while (at < m_menu.size() && !chosen(at, m_menu[at]))
        {
            ++at;
        }
        if (at == m_menu.size() || !MenuEntryActs(m_menu[at]))
        {
            return false;
        }
        action = m_menu[at].action;
    }
    action();
    return true;
}

void ImageButtonView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::ImageButton;
    description.picture = m_pictures;
    description.bordered = false;
    description.windowMenu = m_windowMenu;
    for (const WindowMenuEntry& entry : m_menu)
    {
        ViewItem item;
        item.title = ShownMenuTitle(entry);
        item.toolTip = entry.unavailable;
        item.enabled = entry.enabled && entry.unavailable.empty();
        item.checked = entry.mark != WindowMenuEntry::Mark::Off;
        description.items.push_back(std::move(item));
    }
}

bool ImageButtonView::Act(const ViewAction& action)
{
    if (action.kind == ViewAction::Kind::Choose)
    {
        // A desktop view's menu stays open while the entries may be set
        // anew: the title it showed names the entry, the index only without.
        if (!action.text.empty())
        {
            return ChooseMenuEntryTitled(action.text);
        }
        return action.index >= 0 && ChooseMenuEntry(static_cast<std::size_t>(action.index));
    }
    return action.kind == ViewAction::Kind::Press && PerformClick();
}

bool ImageButtonView::MouseClicked(const ViewPoint&)
{
    return PerformClick();
}

bool ImageButtonView::PressShown(const std::string& text, PressBy by)
{
    if (by == PressBy::Label && !text.empty())
    {
        const auto entries = GetMenu();
        const bool shown =
            std::any_of(entries.begin(), entries.end(),
                        [&text](const WindowMenuEntry& entry) { return entry.title == text; });
        if (shown)
        {
            // The menu opens as a click opens it, then the entry acts. The
            // click may set the entries anew (a row's state changed since
            // they were set): the entry chosen is the one with that title
            // in the menu that opened, wherever it moved, and none when it
            // went; never the one that took its old place.
            PerformClick();
            return ChooseMenuEntryTitled(text);
        }
    }
    return by == PressBy::ToolTip && !text.empty() && text == GetToolTip() && PerformClick();
}

std::vector<std::string> ImageButtonView::PressableTexts() const
{
    if (!TakesPresses())
    {
        return {};
    }
    std::vector<std::string> texts;
    const std::string toolTip = GetToolTip();
    if (!toolTip.empty())
    {
        texts.push_back(toolTip);
    }
    for (const WindowMenuEntry& entry : GetMenu())
    {
        if (MenuEntryActs(entry))
        {
            texts.push_back(entry.title);
        }
    }
    return texts;
}

void ImageButtonView::AppendPrintedLines(
    std::vector<std::pair<std::string, std::string>>& lines) const
{
    const std::size_t before = lines.size();
    NamedValueView::AppendPrintedLines(lines);
    if (lines.size() == before)
    {
        // Hidden: its menu is not shown either.
        return;
    }
    const auto lock = ViewTreeLock();
    for (const WindowMenuEntry& entry : m_menu)
    {
        std::string value = GetName();
        if (entry.mark != WindowMenuEntry::Mark::Off)
        {
            value += ", checked";
        }
        if (!entry.unavailable.empty())
        {
            value += " (unavailable: " + entry.unavailable + ")";
        }
        else if (!entry.enabled)
        {
            value += ", disabled";
        }
        lines.emplace_back("Menu item " + entry.title, std::move(value));
    }
}

std::string ImageButtonView::PrintedValue() const
{
    // An unavailable button prints its reason instead (AppendPrintedLines).
    return m_pictures.normal + DisabledNote();
}

EditableFieldView::EditableFieldView(std::string name, bool secret)
    : NamedValueView(secret ? "Secure field" : "Field", std::move(name)), m_secret(secret)
{
}

std::string EditableFieldView::GetText() const
{
    const auto lock = ViewTreeLock();
    return m_text;
}

void EditableFieldView::SetText(std::string text)
{
    Change(m_text, std::move(text));
}

void EditableFieldView::SetPlaceholder(std::string placeholder)
{
    Change(m_placeholder, std::move(placeholder));
}

void EditableFieldView::SetLabel(std::string label)
{
    Change(m_label, std::move(label));
}

void EditableFieldView::SetEditHandler(EditHandler handler)
{
    const auto lock = ViewTreeLock();
    m_handler = std::move(handler);
}

void EditableFieldView::SetCommitsOnReturn(bool commits)
{
    Change(m_commitsOnReturn, commits);
}

void EditableFieldView::SetMultiLine(bool multiLine)
{
    Change(m_multiLine, multiLine);
}

bool EditableFieldView::IsSecret() const
{
    return m_secret;
}

bool EditableFieldView::Edit(const std::string& text)
{
    EditHandler handler;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled())
        {
            return false;
        }
        handler = m_handler;
    }
    SetText(text);
    if (handler)
    {
        handler(text);
    }
    return true;
}

void EditableFieldView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = m_secret ? ViewKind::SecureField : ViewKind::TextField;
    // A secret never leaves the model: only whether the field holds one.
    description.text = m_secret ? (m_text.empty() ? "" : "****") : m_text;
    description.secret = m_secret;
    description.editable = true;
    description.placeholder = m_placeholder;
    description.label = m_label;
    description.commitsOnReturn = m_commitsOnReturn;
    description.wraps = m_multiLine && !m_secret;
}

bool EditableFieldView::Act(const ViewAction& action)
{
    return action.kind == ViewAction::Kind::Edit && Edit(action.text);
}

std::string EditableFieldView::PrintedValue() const
{
    if (m_secret)
    {
        return m_text.empty() ? "" : "****";
    }
    if (!m_multiLine)
    {
        return m_text;
    }
    std::string printed;
    for (const char c : m_text)
    {
        printed += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return printed;
}

CheckBoxView::CheckBoxView(std::string name, std::string title)
    : NamedValueView("Check box", std::move(name)), m_title(std::move(title))
{
}

bool CheckBoxView::IsChecked() const
{
    const auto lock = ViewTreeLock();
    return m_checked;
}

void CheckBoxView::SetChecked(bool checked)
{
    Change(m_checked, checked);
}

void CheckBoxView::SetToggleHandler(ToggleHandler handler)
{
    const auto lock = ViewTreeLock();
    m_handler = std::move(handler);
}

bool CheckBoxView::Toggle()
{
    ToggleHandler handler;
    bool checked = false;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || !IsShownInTree())
        {
            return false;
        }
        checked = !m_checked;
        handler = m_handler;
    }
    SetChecked(checked);
    if (handler)
    {
        handler(checked);
    }
    return true;
}

std::pair<double, double> CheckBoxView::FittingSize() const
{
    constexpr double kBoxSize = 18;
    constexpr double kTitleGap = 4;
    const auto lock = ViewTreeLock();
    const double title = TextWidth(m_title);
    return {kBoxSize + (m_title.empty() ? 0 : kTitleGap + title),
            std::max(kBoxSize, TextMetrics::kLineHeight)};
}

void CheckBoxView::SizeToFit()
{
    const auto [width, height] = FittingSize();
    SetFrameSize(width, height);
}

void CheckBoxView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::CheckBox;
    description.text = m_title;
    description.checked = m_checked;
}

bool CheckBoxView::Act(const ViewAction& action)
{
    return action.kind == ViewAction::Kind::Press && Toggle();
}

bool CheckBoxView::MouseClicked(const ViewPoint&)
{
    return Toggle();
}

bool CheckBoxView::PressShown(const std::string& text, PressBy by)
{
    const std::string shown = by == PressBy::Label ? m_title : GetToolTip();
    return !text.empty() && text == shown && Toggle();
}

std::vector<std::string> CheckBoxView::PressableTexts() const
{
    if (!TakesPresses() || m_title.empty())
    {
        return {};
    }
    return {m_title};
}

std::optional<std::pair<std::string, std::string>> CheckBoxView::PrintedLine() const
{
    const auto lock = ViewTreeLock();
    if (m_title.empty() && GetName().empty())
    {
        return std::nullopt;
    }
    return std::make_pair(std::string(), PrintedValue());
}

std::string CheckBoxView::PrintedValue() const
{
    // An unavailable one prints its reason instead (AppendPrintedLines).
    return std::string(m_checked ? "[x] " : "[ ] ") + (m_title.empty() ? GetName() : m_title) +
           DisabledNote();
}

PopUpView::PopUpView(std::string name) : NamedValueView("Pop-up", std::move(name)) {}

void PopUpView::SetItems(std::vector<std::string> items)
{
    {
        const auto lock = ViewTreeLock();
        if (m_items == items)
        {
            return;
        }
        m_items = std::move(items);
        if (m_selected >= static_cast<int>(m_items.size()))
        {
            m_selected = -1;
        }
    }
    StateChanged();
}

std::vector<std::string> PopUpView::GetItems() const
{
    const auto lock = ViewTreeLock();
    return m_items;
}

int PopUpView::GetSelected() const
{
    const auto lock = ViewTreeLock();
    return m_selected;
}

void PopUpView::SetSelected(int index)
{
    {
        const auto lock = ViewTreeLock();
        if (index < -1 || index >= static_cast<int>(m_items.size()))
        {
            return;
        }
    }
    Change(m_selected, index);
}

void PopUpView::SetChoiceHandler(ChoiceHandler handler)
{
    const auto lock = ViewTreeLock();
    m_handler = std::move(handler);
}

bool PopUpView::Choose(int index)
{
    ChoiceHandler handler;
    {
        const auto lock = ViewTreeLock();
        if (!IsEnabled() || index < 0 || index >= static_cast<int>(m_items.size()))
        {
            return false;
        }
        handler = m_handler;
    }
    SetSelected(index);
    if (handler)
    {
        handler(index);
    }
    return true;
}

void PopUpView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::PopUp;
    for (const auto& title : m_items)
    {
        ViewItem item;
        item.title = title;
        description.items.push_back(std::move(item));
    }
    description.selected = m_selected;
}

bool PopUpView::ChooseTitled(const std::string& title)
{
    int index = -1;
    {
        const auto lock = ViewTreeLock();
        const auto found = std::find(m_items.begin(), m_items.end(), title);
        if (found == m_items.end())
        {
            return false;
        }
        index = static_cast<int>(found - m_items.begin());
    }
    return Choose(index);
}

bool PopUpView::Act(const ViewAction& action)
{
    return action.kind == ViewAction::Kind::Choose && Choose(action.index);
}

std::string PopUpView::PrintedValue() const
{
    const std::string chosen =
        m_selected >= 0 ? m_items[static_cast<std::size_t>(m_selected)] + " " : "";
    return chosen + "\xe2\x96\xbe" + DisabledNote();
}

namespace
{

// The first view of type View and that name in the tree below `root`.
template <typename View>
std::shared_ptr<View> FindNamedView(const std::shared_ptr<HeadlessView>& root,
                                    const std::string& name)
{
    if (!root)
    {
        return nullptr;
    }
    if (auto view = std::dynamic_pointer_cast<View>(root); view && view->GetName() == name)
    {
        return view;
    }
    for (const auto& subview : root->GetSubviews())
    {
        if (auto found = FindNamedView<View>(subview, name))
        {
            return found;
        }
    }
    return nullptr;
}

// The names of the named views of type View below `root`, in print order.
template <typename View>
void CollectViewNames(const std::shared_ptr<HeadlessView>& root, std::vector<std::string>& names)
{
    if (!root)
    {
        return;
    }
    if (const auto view = std::dynamic_pointer_cast<View>(root); view && !view->GetName().empty())
    {
        names.push_back(view->GetName());
    }
    for (const auto& subview : root->GetSubviews())
    {
        CollectViewNames<View>(subview, names);
    }
}

}  // namespace

std::shared_ptr<EditableFieldView> FindEditableField(const std::shared_ptr<HeadlessView>& root,
                                                     const std::string& name)
{
    return FindNamedView<EditableFieldView>(root, name);
}

void CollectEditableFieldNames(const std::shared_ptr<HeadlessView>& root,
                               std::vector<std::string>& names)
{
    CollectViewNames<EditableFieldView>(root, names);
}

std::shared_ptr<PopUpView> FindPopUp(const std::shared_ptr<HeadlessView>& root,
                                     const std::string& name)
{
    return FindNamedView<PopUpView>(root, name);
}

void CollectPopUpNames(const std::shared_ptr<HeadlessView>& root, std::vector<std::string>& names)
{
    CollectViewNames<PopUpView>(root, names);
}

std::shared_ptr<MenuButtonView> FindMenuButton(const std::shared_ptr<HeadlessView>& root,
                                               const std::string& name)
{
    return FindNamedView<MenuButtonView>(root, name);
}

}  // namespace klplatform
