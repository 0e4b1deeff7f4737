#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/base/IKLWidgetView.h"

namespace klgui
{

class IKLWidgetViewMac;
class WidgetBaseViewController;

// The incoming side's meeting blacklist (a window on it is not shown to the
// meeting's participants), which lives above the widget framework: its GUI
// installs these while it exists. `isMeetingPanel` tells whether the
// incoming side's control panel serves a meeting.
struct WidgetWindowBlacklist
{
    std::function<void(std::int64_t windowNumber)> add;
    std::function<void(std::int64_t windowNumber)> remove;
    std::function<bool()> isMeetingPanel;
};

// Couples one widget's view side with its view controller: the widget
// owns the mediator, the mediator owns the view controller, and the view
// controller points back without owning; the mediator holds the widget
// only weakly, so the window side never keeps a widget alive. Each widget
// kind derives its own (KLWidgetChatMediator …) and names its view
// controller.
//
// Threads: the main thread; it may be destroyed on another, and then hands
// its view controller to the main thread to be released there.
class KLWidgetMediator : public std::enable_shared_from_this<KLWidgetMediator>
{
public:
    explicit KLWidgetMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);
    virtual ~KLWidgetMediator();
    KLWidgetMediator(const KLWidgetMediator&) = delete;
    KLWidgetMediator& operator=(const KLWidgetMediator&) = delete;

    // Makes the kind's view controller (none in the base).
    void CreateViewController(bool resizable, bool expanded);
    std::shared_ptr<WidgetBaseViewController> GetController() const;
    std::shared_ptr<IKLWidgetViewMac> GetWidgetView() const;

    void ResetMediator();
    void UpdateWidgetSize();
    // The widget's name, the header's title.
    virtual std::wstring GetTitle() const = 0;

    // Installs (or, empty, removes) the incoming side's blacklist. Any
    // thread.
    static void SetWindowBlacklist(std::shared_ptr<const WidgetWindowBlacklist> blacklist);

    // Windows on the meeting blacklist are not shown to the participants.
    // Without an installed blacklist (no incoming side) they do nothing;
    // the ...InMeeting forms only while the incoming panel serves a meeting.
    static void AddWindowNumberToBlackList(std::int64_t windowNumber);
    static void RemoveWindowNumberFromBlackList(std::int64_t windowNumber);
    void AddWindowNumberToBlackListInMeeting(std::int64_t windowNumber);
    void RemoveWindowNumberFromBlackListInMeeting(std::int64_t windowNumber);

    // Each does nothing (answers empty) when the widget has gone.
    void WidgetExpansionStateChanged();
    void WidgetMenuItemSelected(std::uint32_t identifier);
    void WidgetPopupMenuWillShow();
    std::wstring GetCloseItemTitle() const;
    std::vector<WidgetMenuEntry> GetWidgetMenuItems() const;
    void ShowControl();

protected:
    // The kind's view controller, made for this mediator; empty in the base.
    virtual std::shared_ptr<WidgetBaseViewController> MakeViewController(bool resizable,
                                                                         bool expanded);

private:
    const std::weak_ptr<IKLWidgetViewMac> m_widgetView;
    std::shared_ptr<WidgetBaseViewController> m_controller;
};

}  // namespace klgui
