#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/NamedValueView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

// Views that a person acts on. Each prints as "<name>: <value>" when it has
// a name (NamedValueView), and takes a press by what it shows: its title,
// else its tool tip. Main thread for changes and actions; any thread reads.
// Actions run without the tree lock and may change the window.

// A button that is only a picture, with its mouse-over, pushed and
// disabled pictures, and a tool tip that says what it does. Prints its
// picture's name, with " (disabled)" when disabled.
class ImageButtonView : public NamedValueView
{
public:
    using Action = std::function<void()>;

    explicit ImageButtonView(std::string name = "", PictureStates pictures = {},
                             std::string toolTip = "");

    void SetPictures(PictureStates pictures);
    PictureStates GetPictures() const;
    void SetAction(Action action);
    // Runs the action when enabled and shown; false otherwise.
    bool PerformClick();
    // The menu of the window's menu bar (HeadlessWindow::SetMenus) that
    // the button opens (a panel's functions menu): a desktop view runs the
    // action (which may build the menu anew), then opens that menu at the
    // button; the verb "choose <window> <menu> > <entry>" reaches its
    // entries as ever. Empty: none.
    void SetWindowMenu(std::string menuTitle);
    std::string GetWindowMenu() const;
    // A menu of the button's own (a row's actions): a desktop view runs the
    // action (which may set the entries anew), then opens the entries at
    // the button. Each entry prints as its own line "Menu item <title>:
    // <button name>[, checked][, disabled]" after the button's, and a press
    // of its title chooses it (`press <window> <title>`). Submenus are not
    // taken. Empty: none. Entries that show as the ones before
    // (ShowSameEntries) take their place without telling the window.
    void SetMenu(std::vector<WindowMenuEntry> entries);
    std::vector<WindowMenuEntry> GetMenu() const;
    // A start the entries' titles share so that the printed lines and
    // presses of several such buttons in one window stay apart (a row's
    // name); a desktop view shows each entry without it.
    void SetMenuPrefix(std::string prefix);
    // The title a desktop view shows for the entry.
    std::string ShownMenuTitle(const WindowMenuEntry& entry) const;
    // Runs the action of the entry at `index` when the button is enabled and
    // the entry can act; false otherwise.
    bool ChooseMenuEntry(std::size_t index);

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;
    bool MouseClicked(const ViewPoint&) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

protected:
    std::string PrintedValue() const override;

private:
    // The entry showing `title` now, as ChooseMenuEntry does by index.
    bool ChooseMenuEntryTitled(const std::string& title);
    // The first entry `chosen` names (its index and the entry), under the
    // tree lock; its action runs outside it.
    bool ChooseMenuEntryWhere(
        const std::function<bool(std::size_t, const WindowMenuEntry&)>& chosen);

    PictureStates m_pictures;
    Action m_action;
    std::string m_windowMenu;
    std::vector<WindowMenuEntry> m_menu;
    std::string m_menuPrefix;
};

// A line of text the person types, or a secret one (a password) that shows
// dots and prints only whether it holds text ("****"). Every edit stores the
// text, then runs the handler. Prints its text (a secret one "****" or
// nothing). The window's `set` line reaches it by its name.
class EditableFieldView : public NamedValueView
{
public:
    using EditHandler = std::function<void(const std::string& text)>;

    explicit EditableFieldView(std::string name = "", bool secret = false);

    std::string GetText() const;
    // Sets the text without running the handler (the program's own change).
    void SetText(std::string text);
    void SetPlaceholder(std::string placeholder);
    // A label beside the field ("Password").
    void SetLabel(std::string label);
    void SetEditHandler(EditHandler handler);
    // A field whose edit acts (shares a path) takes a person's typing in a
    // desktop view only when they press Return; the `set` line is one
    // whole edit either way.
    void SetCommitsOnReturn(bool commits);
    // A field of several lines (a message's text): the desktop view shows a
    // text area, and line breaks print as "\n".
    void SetMultiLine(bool multiLine);
    bool IsSecret() const;
    // The person typed `text` (replacing what it held): stores it and runs
    // the handler. False when disabled.
    bool Edit(const std::string& text);

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;

protected:
    std::string PrintedValue() const override;

private:
    const bool m_secret;
    std::string m_text;
    std::string m_placeholder;
    std::string m_label;
    bool m_commitsOnReturn = false;
    bool m_multiLine = false;
    EditHandler m_handler;
};

// A check box with its title: a press of the title toggles it, then runs
// the handler with the new state. Prints its state before its title, as a
// line of its own: "[x] Start with system" or "[ ] Start with system", with
// " (disabled)" when disabled.
class CheckBoxView : public NamedValueView
{
public:
    using ToggleHandler = std::function<void(bool checked)>;

    explicit CheckBoxView(std::string name = "", std::string title = "");

    bool IsChecked() const;
    // The program's own change: no handler runs.
    void SetChecked(bool checked);
    void SetToggleHandler(ToggleHandler handler);
    // Toggles and runs the handler when enabled; false otherwise.
    bool Toggle();

    // The size its title needs: the box (18 points) and 4 points before the
    // title's width, as high as the box or a line of text. The origin stays.
    std::pair<double, double> FittingSize() const;
    void SizeToFit();

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;
    bool MouseClicked(const ViewPoint&) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;
    // No label: the whole line is the value (the title, else the name).
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_title;
    bool m_checked = false;
    ToggleHandler m_handler;
};

// A pop-up button: items, one of them chosen; a choice runs the handler
// with its index. Prints "<name>: <chosen item> ▾" (no item before the mark
// when none is chosen), with " (disabled)" when disabled. The window's
// `choose <window> <name> > <item>` line chooses an item by its title.
class PopUpView : public NamedValueView
{
public:
    using ChoiceHandler = std::function<void(int index)>;

    explicit PopUpView(std::string name = "");

    void SetItems(std::vector<std::string> items);
    std::vector<std::string> GetItems() const;
    int GetSelected() const;
    // The program's own change: no handler runs. -1 chooses none.
    void SetSelected(int index);
    void SetChoiceHandler(ChoiceHandler handler);
    // The person chose the item: false for a missing one or when disabled.
    bool Choose(int index);
    // The person chose the first item of that title (the `set` line of a
    // window names it so): false when there is none or when disabled.
    bool ChooseTitled(const std::string& title);

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;

protected:
    std::string PrintedValue() const override;

private:
    std::vector<std::string> m_items;
    int m_selected = -1;
    ChoiceHandler m_handler;
};

// The editable field of that name in the tree below `root`; empty when none.
std::shared_ptr<EditableFieldView> FindEditableField(const std::shared_ptr<HeadlessView>& root,
                                                     const std::string& name);
// The names of the editable fields below `root`, in print order.
void CollectEditableFieldNames(const std::shared_ptr<HeadlessView>& root,
                               std::vector<std::string>& names);
// The pop-up of that name in the tree below `root`, and the names of all
// named ones, in print order: the `set` line chooses in them by item title.
std::shared_ptr<PopUpView> FindPopUp(const std::shared_ptr<HeadlessView>& root,
                                     const std::string& name);
void CollectPopUpNames(const std::shared_ptr<HeadlessView>& root, std::vector<std::string>& names);

}  // namespace klplatform
