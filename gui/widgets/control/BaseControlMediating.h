#pragma once

#include <memory>
#include <vector>

#include "gui/widgets/control/IControl.h"

namespace klgui
{

class KLWidgetMediator;

// What the control panel's window (BaseControlWindowController) asks of the
// object between it and the panel: every action of the person on the
// window goes to the panel through these. The window holds it weakly and
// calls it on the main thread; each call does nothing (answers empty) when
// the panel has gone.
class BaseControlMediating
{
public:
    virtual ~BaseControlMediating() = default;

    // The footer's link: the product's web site opens in the browser.
    virtual void FooterLinkClicked() = 0;
    // The close button: the panel's close action.
    virtual void CloseAllConnections() = 0;
    // A box was dropped into the panel (`widgetMediator` is the dropped
    // box's mediator; empty when the box has none): the panel reads its
    // order back from the window.
    virtual void WidgetDropped(const std::shared_ptr<KLWidgetMediator>& widgetMediator) = 0;
    // An entry of the functions menu (by its kind) or a button of the bar
    // (by its button type) was chosen.
    virtual void ControlMenuSelected(int identifier) = 0;
    virtual void ControlButtonSelected(int buttonType) = 0;
    // The entries of the functions menu, built each time it opens.
    virtual std::vector<ControlMenuItem> ControlMenuItems() = 0;
};

}  // namespace klgui
