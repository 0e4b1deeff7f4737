#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The whiteboard widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetWhiteboardViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetWhiteboardView";
    static constexpr CSize kContentSize{240, 60};

    KLWidgetWhiteboardViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                     bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
