#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The chat widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetChatViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetChatView";
    static constexpr CSize kContentSize{240, 120};

    KLWidgetChatViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                               bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
