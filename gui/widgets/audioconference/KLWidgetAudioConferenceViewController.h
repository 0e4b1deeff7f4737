#pragma once

#include <memory>

#include "gui/widgets/base/WidgetBaseViewController.h"

namespace klgui
{

// The audio conference widget's box. Its content is one line marked unavailable
// until this program has the widget's content. Main thread.
class KLWidgetAudioConferenceViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetAudioConferenceView";
    static constexpr CSize kContentSize{240, 80};

    KLWidgetAudioConferenceViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                          bool expanded);

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;
};

}  // namespace klgui
