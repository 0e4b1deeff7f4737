#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The video widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetVideoViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetVideoView";
    static constexpr CSize kContentSize{240, 180};

    KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
