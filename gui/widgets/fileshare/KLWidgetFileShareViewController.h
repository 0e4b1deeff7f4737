#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The file share widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetFileShareViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetFileShareView";
    static constexpr CSize kContentSize{240, 120};

    KLWidgetFileShareViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                    bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
