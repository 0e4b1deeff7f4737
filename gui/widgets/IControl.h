#pragma once

#include <memory>
#include <vector>

namespace klgui
{

class IManagedWidget;

// A floating control panel of sessions as the widget side sees it: the
// buttons of the widget types the sessions offer, and the list of widgets
// whose views it holds, which moves to the other side's panel when a
// session changes direction.
//
// Threads: any thread; an implementation guards its own state and calls
// nothing back from these operations.
class IControl
{
public:
    using WidgetList = std::vector<std::shared_ptr<IManagedWidget>>;

    virtual ~IControl() = default;

    // A session offers (1) or stops offering (0) the widget type: its button
    // follows.
    virtual void SetWidgetState(int widgetType, int state) = 0;
    // The widgets whose views the panel holds, in their order.
    virtual WidgetList GetWidgetList() const = 0;
    // Adopts the widgets of a list handed over from another panel (after
    // those it holds, each once).
    virtual void TakeWidgetList(const WidgetList& widgets) = 0;
    // Whether the panel's window is on screen or miniaturised, and bringing
    // it in front.
    virtual bool IsShownOrMinimized() const { return false; }
    virtual void BringForward() {}
};

}  // namespace klgui
