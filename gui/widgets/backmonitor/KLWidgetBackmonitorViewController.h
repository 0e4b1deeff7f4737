#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The back monitor widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetBackmonitorViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetBackmonitorView";
    static constexpr CSize kContentSize{240, 135};

    KLWidgetBackmonitorViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                      bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
