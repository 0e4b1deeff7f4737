/*
 * Keeps a window's buttons and menu bar under m_mutex and turns a press, a key or escape into the
 * action stored with the matching entry. The action is looked up under the lock but run after it
 * is released, so it can call back into the same window. Menu builders run unlocked too, and two
 * generation counters keep a slow rebuild from replacing newer menus. PressKey and PressEscape go
 * through Press whenever a button answers, so whether a button may act is decided there.
 */
#include "platform/application/windows/HeadlessWindow.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/application/windows/input/InputIdleTime.h"
#include "platform/application/windows/menus/WindowsMenu.h"

// The buttons and the menus of a headless window, and what a press of one
// of them, of its key or of escape does.
namespace klplatform
{

void HeadlessWindow::SetButtonsFrame(const WindowFrame& frame, int autoresizingMask)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buttonsFrame = frame;
        m_buttonsResizing = autoresizingMask;
    }
    // Nothing prints of it: only a desktop view draws it anew.
    ViewsChanged();
}

void HeadlessWindow::SetButtons(std::vector<Button> buttons)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_buttons = std::move(buttons);
    PrintIfShownLocked(lock);
}

std::vector<std::string> HeadlessWindow::GetButtonTitles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> titles;
    for (const auto& button : m_buttons)
    {
        titles.push_back(button.title);
    }
    return titles;
}

// An unknown title or an unchanged state prints nothing. Enabling a button does not lift a reason
// given to SetButtonUnavailable, which is kept apart from this flag.
void HeadlessWindow::SetButtonEnabled(const std::string& title, bool enabled)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (auto& button : m_buttons)
    {
        if (button.title == title && button.enabled != enabled)
        {
            button.enabled = enabled;
            PrintIfShownLocked(lock);
            return;
        }
    }
}

// Reasons are kept by title, not in the button, so they outlast a SetButtons call and may be set
// before the button exists.
void HeadlessWindow::SetButtonUnavailable(const std::string& title, std::string reason)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The lookup gives an empty string for a title without an entry, so clearing a reason that was
    // never set returns here without printing.
    if (UnavailableReasonLocked(title) == reason)
    {
        return;
    }
    // An empty reason must erase the entry: ActsLocked tests only whether the title is present, so
    // a stored empty string would still block the button.
    if (reason.empty())
    {
        m_unavailableButtons.erase(title);
    }
    else
    {
        m_unavailableButtons[title] = std::move(reason);
    }
    PrintIfShownLocked(lock);
}

std::string HeadlessWindow::GetButtonUnavailableReason(const std::string& title) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return UnavailableReasonLocked(title);
}

std::string HeadlessWindow::UnavailableReasonLocked(const std::string& title) const
{
    const auto found = m_unavailableButtons.find(title);
    return found == m_unavailableButtons.end() ? std::string() : found->second;
}

bool HeadlessWindow::ActsLocked(const Button& button) const
{
    return button.enabled && m_unavailableButtons.count(button.title) == 0;
}

// No value means that no button has the title; false means that it is there but disabled or
// unavailable.
std::optional<bool> HeadlessWindow::IsButtonEnabled(const std::string& title) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& button : m_buttons)
    {
        if (button.title == title)
        {
            return ActsLocked(button);
        }
    }
    return std::nullopt;
}

bool HeadlessWindow::Press(const std::string& buttonTitle)
{
    NoteInput(InputKind::LeftMouseDown);
    Action action;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Buttons that cannot act are passed over, so of two with the same title the first one
        // able to act is pressed.
        const auto found =
            std::find_if(m_buttons.begin(), m_buttons.end(),
                         [this, &buttonTitle](const Button& button)
                         { return button.title == buttonTitle && ActsLocked(button); });
        if (found == m_buttons.end())
        {
            return false;
        }
        // Copied, because the action runs without the mutex and may call SetButtons, which would
        // destroy the stored function while it runs.
        action = found->action;
    }
    // Done before the action, so a transient window that the action opens is not closed by the
    // same press. A button without an action still closes them and counts as pressed.
    CloseTransientWindowsOutside(*this, std::nullopt);
    if (action)
    {
        action();
    }
    return true;
}

void HeadlessWindow::SetMenus(std::vector<WindowMenu> menus)
{
    RebuildDynamicSubmenus(menus);
    // Built before the mutex is taken (lock order, WindowsMenu.h).
    const WindowsMenuListing listing = ListWindowsMenu();
    WindowMenu windowsMenu = BuildWindowsMenu(listing, m_number);
    std::unique_lock<std::mutex> lock(m_mutex);
    // Menus rebuilt from unchanged state replace the old ones (their actions
    // are new) without printing the window again.
    bool changed = !ShowSameMenus(m_menus, menus);
    m_menus = std::move(menus);
    // A rebuild of the dynamic submenus that began before this call is
    // dropped, even when the menus show the same.
    ++m_menuGeneration;
    // The listing was taken before the lock, so another thread may have stored a newer one since.
    // With listing 7 here and 8 already stored, the windows menu stays as it is while the window's
    // own menus are still replaced.
    if (listing.generation >= m_windowsMenuGeneration)
    {
        m_windowsMenuGeneration = listing.generation;
        changed = changed || !m_windowsMenu || !ShowSameMenus({*m_windowsMenu}, {windowsMenu});
        m_windowsMenu = std::move(windowsMenu);
    }
    if (changed)
    {
        PrintIfShownLocked(lock);
    }
}

void HeadlessWindow::RefreshWindowsMenu()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // MenuBarLocked leaves the windows menu out when the window has no menus of its own, so
        // there is nothing to refresh.
        if (m_menus.empty())
        {
            return;
        }
    }
    const WindowsMenuListing listing = ListWindowsMenu();
    WindowMenu menu = BuildWindowsMenu(listing, m_number);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (listing.generation < m_windowsMenuGeneration)
    {
        return;
    }
    m_windowsMenuGeneration = listing.generation;
    // The comparison decides only about printing; the new menu is stored either way.
    const bool same =
        m_windowsMenu && MenuPrintedLines({*m_windowsMenu}) == MenuPrintedLines({menu});
    m_windowsMenu = std::move(menu);
    if (!same)
    {
        PrintIfShownLocked(lock);
    }
}

// The windows menu is appended last, to a copy. m_menus never receives it, so GetMenus returns the
// window's own menus alone.
std::vector<WindowMenu> HeadlessWindow::MenuBarLocked() const
{
    std::vector<WindowMenu> menus = m_menus;
    if (!menus.empty() && m_windowsMenu)
    {
        menus.push_back(*m_windowsMenu);
    }
    return menus;
}

std::vector<WindowMenu> HeadlessWindow::GetMenus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_menus;
}

std::vector<WindowMenu> HeadlessWindow::MenusAsOpened()
{
    RebuildMenus();
    std::lock_guard<std::mutex> lock(m_mutex);
    return MenuBarLocked();
}

void HeadlessWindow::RebuildMenus()
{
    // The builders run outside the mutex (they read their owner's state);
    // what they built replaces the menus only if nobody replaced them since.
    std::vector<WindowMenu> menus;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        menus = m_menus;
        // Pairs the copy with its generation. If this reads 4 and SetMenus raises it to 5 while
        // the builders run, the test below fails and the rebuilt copy is dropped.
        generation = m_menuGeneration;
    }
    RebuildDynamicSubmenus(menus);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation == m_menuGeneration)
        {
            m_menus = std::move(menus);
        }
    }
    RefreshWindowsMenu();
}

bool HeadlessWindow::ChooseMenuEntry(const std::vector<std::string>& path, std::string& why)
{
    NoteInput(InputKind::LeftMouseDown);
    // Comes before the lookup, so the path is followed through the dynamic submenus as they are
    // now and not as they were last built.
    RebuildMenus();
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        action = FindMenuAction(MenuBarLocked(), path, why);
    }
    if (!action)
    {
        return false;
    }
    CloseTransientWindowsOutside(*this, std::nullopt);
    action();
    return true;
}

bool HeadlessWindow::PressKey(const std::string& keyEquivalent)
{
    NoteInput(InputKind::KeyDown);
    std::string title;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = std::find_if(
            m_buttons.begin(), m_buttons.end(),
            [&keyEquivalent](const Button& button)
            { return !keyEquivalent.empty() && button.keyEquivalent == keyEquivalent; });
        if (found == m_buttons.end())
        {
            return false;
        }
        title = found->title;
    }
    // Whether the button may act is not tested above, so the key of a disabled button gets its
    // false from Press.
    return Press(title);
}

// Tries in order a button with the escape key, the window's only button, and closing. The first
// that applies decides the result: a single disabled button gives false and the window is not
// closed.
bool HeadlessWindow::PressEscape()
{
    bool hasEscape = false;
    std::string onlyButton;
    bool keepsKeys = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hasEscape =
            std::any_of(m_buttons.begin(), m_buttons.end(),
                        [](const Button& button) { return button.keyEquivalent == "\x1b"; });
        if (m_buttons.size() == 1)
        {
            onlyButton = m_buttons.front().title;
        }
        keepsKeys = !m_menus.empty() || m_picture != nullptr;
    }
    if (hasEscape)
    {
        // A disabled Cancel keeps the window: nothing may be given up now.
        return PressKey("\x1b");
    }
    if (!onlyButton.empty())
    {
        return Press(onlyButton);
    }
    // Escape does not close a window with menus or a picture; false tells the caller that nothing
    // was done.
    if (keepsKeys)
    {
        return false;
    }
    PerformClose();
    return true;
}

}  // namespace klplatform
