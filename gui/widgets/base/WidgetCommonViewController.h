#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/IKLWidgetView.h"

namespace klgui
{

class GuiTimer;
class GuiTimerSource;
class KLWidgetMediator;
class WidgetBaseViewController;

// One item of a widget's header menu as it is shown: an entry (its title
// translated, its tag the widget's menu identifier), a separator, or an
// entry that opens a submenu (tag -1).
struct WidgetHeaderMenuItem
{
    enum class Kind
    {
        Entry,
        Separator,
    };

    Kind kind = Kind::Entry;
    std::wstring title;
    // A picture instead of a title (the menu button's face).
    std::string picture;
    std::int64_t tag = 0;
    bool enabled = true;
    // Why a disabled entry cannot be chosen now.
    std::string disabledReason;
    bool selected = false;
    std::function<void()> action;
    std::vector<WidgetHeaderMenuItem> submenu;
};

// The common part of every widget's box: the header (the widget's title,
// its colour while it flashes, the menu) and the expansion state, 1
// expanded or 0 collapsed. A change of the state lays the box out again and
// posts "WidgetSizeChangedNotification", then
// "WidgetExpansionStateChangedNotification" for its view controller.
//
// Threads: the main thread. The flash timer comes from a GuiTimerSource
// (the main loop's unless set); its ticks must run on the main thread too.
// Owned by its view controller, which it calls back (`delegate`) and which
// outlives it.
class WidgetCommonViewController
{
public:
    static constexpr const char* kViewName = "WidgetCommonView";
    static constexpr const char* kDefaultHeaderColour = "KLColorWidgetHeaderTextDefaultColor";
    static constexpr const char* kFlashHeaderColour = "KLColorWidgetHeaderFlashColor";
    static constexpr const char* kMenuPicture = "widget_menu";
    // Seconds between two colour changes of a flashing header.
    static constexpr double kFlashInterval = 0.5;
    // The tag of an entry that opens a submenu.
    static constexpr std::int64_t kSubmenuTag = -1;
    static constexpr int kExpanded = 1;
    static constexpr int kCollapsed = 0;

    WidgetCommonViewController(WidgetBaseViewController& delegate, bool expanded);
    ~WidgetCommonViewController();
    WidgetCommonViewController(const WidgetCommonViewController&) = delete;
    WidgetCommonViewController& operator=(const WidgetCommonViewController&) = delete;

    void SetTimerSource(std::shared_ptr<GuiTimerSource> timers);
    void SetWidgetMediator(std::weak_ptr<KLWidgetMediator> mediator);
    std::shared_ptr<KLWidgetMediator> GetWidgetMediator() const;

    std::wstring GetTitle() const { return m_title; }
    void SetTitle(std::wstring title);
    std::string GetHeaderColour() const { return m_headerColour; }

    int GetWidgetExpansionState() const { return m_expansionState; }
    // A change lays the box out and notifies; setting the same state does
    // nothing.
    void SetWidgetExpansionState(int state);
    void ToggleWidgetExpansionState();
    // When the widget was last expanded; time_point::max() while collapsed.
    std::chrono::system_clock::time_point GetLastExpansionDate() const
    {
        return m_lastExpansionDate;
    }

    // The header changes colour every kFlashInterval for `seconds`, then
    // takes its default colour again. A new flash replaces a running one.
    void FlashTitle(int seconds);
    void StopFlashTitle();
    bool IsFlashing() const { return m_flashTimer != nullptr; }
    // One tick of the flash timer.
    void ToggleTitleColor();

    void CloseWidget();

    // The header menu as it pops up: the widget builds its content first
    // (the mediator's WidgetPopupMenuWillShow), then the menu button's face,
    // the widget's entries, a separator when there are any, and the close
    // item ("Close <title>").
    std::vector<WidgetHeaderMenuItem> UpdateContextMenu();
    // The menu as last built.
    const std::vector<WidgetHeaderMenuItem>& GetMenu() const { return m_menu; }
    // The menu button's face alone.
    static std::vector<WidgetHeaderMenuItem> DefaultFunctionsMenu();
    // Appends the widget's entries: 3000 a separator, 1000 opens a submenu
    // that the following entries go into, 2000 closes it (one too many is
    // ignored), any other identifier an entry with that tag.
    void AddItems(const std::vector<WidgetMenuEntry>& items,
                  std::vector<WidgetHeaderMenuItem>& menu);
    // An entry of the menu was chosen.
    void HandleMenuSelection(std::int64_t tag);

private:
    void ArmFlashTimer();
    void ExpansionChanged();

    WidgetBaseViewController& m_delegate;
    std::weak_ptr<KLWidgetMediator> m_mediator;
    std::shared_ptr<GuiTimerSource> m_timers;
    std::wstring m_title;
    std::string m_headerColour = kDefaultHeaderColour;
    int m_expansionState;
    std::chrono::system_clock::time_point m_lastExpansionDate =
        std::chrono::system_clock::time_point::max();
    std::unique_ptr<GuiTimer> m_flashTimer;
    double m_timerTurnsLeft = 0;
    std::vector<WidgetHeaderMenuItem> m_menu;
};

}  // namespace klgui
