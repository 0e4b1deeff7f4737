#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The session list widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetSessionListViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetSessionListView";
    static constexpr CSize kContentSize{240, 100};

    KLWidgetSessionListViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                      bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
