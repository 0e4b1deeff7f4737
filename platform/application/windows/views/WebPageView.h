#pragma once

#include <memory>
#include <string>

#include "platform/application/windows/views/NamedValueView.h"

namespace klplatform
{

class WebView;

// The place of a web page in a window: a desktop view with the browser
// engine shows the engine's page here instead of the view's subviews (texts
// that tell the page's address and state, which the printed view prints and
// a desktop view without the engine shows). Prints the page's address when
// it has a name. Main thread for changes; any thread reads.
class WebPageView : public NamedValueView
{
public:
    explicit WebPageView(std::shared_ptr<WebView> page, std::string name = "");

    std::shared_ptr<WebView> GetPage() const;

    void Describe(ViewDescription& description) const override;

protected:
    std::string PrintedValue() const override;

private:
    const std::shared_ptr<WebView> m_page;
};

}  // namespace klplatform
