#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/NamedValueView.h"

namespace klplatform
{

// A button that opens a menu of its own (a pull-down button): a picture on
// its face with a tool tip, and entries that its opener builds anew each
// time the menu opens, so that they say what can be done at that moment
// (enabled or not and why, marks, submenus, separators).
//
// It prints as "<name>: <picture> ▾" and, once it was opened, its menu as
// a window's menu prints, after it: "Menu <name>: [entry] [other (disabled:
// why)] [more >]", each submenu on a line of its own. A press of its tool
// tip opens it; the verb "choose <window> <name> > <entry>[ > <entry>]"
// opens it anew and chooses, as a person does with the pointer. A desktop
// view opens it (Act Press) as its menu is about to show and reads the
// entries it built; a choice there names the entry's path (Act Choose).
//
// Main thread; the opener and the entries' actions run without the tree
// lock and may change the window. The opener may be called on every open,
// so it must not do what the person did not ask for.
class MenuButtonView : public NamedValueView
{
public:
    using Opener = std::function<std::vector<WindowMenuEntry>()>;

    // The mark after the picture in the printed line: the button opens a
    // menu.
    static constexpr const char* kMenuIndicator = "\xe2\x96\xbe";
    // Joins the titles of an entry's path in a desktop view's choice.
    static constexpr const char* kPathSeparator = "\n";

    MenuButtonView(std::string name, std::string picture, std::string toolTip);

    std::string GetPicture() const;
    void SetOpener(Opener opener);

    // Builds the menu anew (the opener runs) and shows it open; false when
    // the button is disabled, not shown or has no opener.
    bool Open();
    bool IsOpen() const;
    // The menu closes (a choice closes it too); it no longer prints.
    void CloseMenu();
    // The entries as the menu was opened last.
    std::vector<WindowMenuEntry> GetEntries() const;

    // Opens the menu anew and runs the entry at `path` (titles down the
    // submenus); false, with the reason, when the button cannot open or a
    // step is missing, disabled or no action.
    bool Choose(const std::vector<std::string>& path, std::string& why);
    // Runs the entry at `path` of the menu as it is open (a desktop view's
    // menu shows what it was opened with); false, with the reason, as
    // Choose.
    bool ChooseOpened(const std::vector<std::string>& path, std::string& why);

    void Describe(ViewDescription& description) const override;
    // Press opens the menu; Choose runs the entry whose path is `text`
    // (titles joined by kPathSeparator) in the open menu.
    bool Act(const ViewAction& action) override;
    bool MouseClicked(const ViewPoint&) override;
    bool PressShown(const std::string& text, PressBy by) override;
    std::vector<std::string> PressableTexts() const override;
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

protected:
    std::string PrintedValue() const override;

private:
    std::string m_picture;
    Opener m_opener;
    bool m_open = false;
    std::vector<WindowMenuEntry> m_entries;
};

// The menu button of that name in the tree below `root`; empty when none.
std::shared_ptr<MenuButtonView> FindMenuButton(const std::shared_ptr<HeadlessView>& root,
                                               const std::string& name);

}  // namespace klplatform
