#include "platform/application/windows/views/WebPageView.h"

#include "platform/application/webview/WebView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

WebPageView::WebPageView(std::shared_ptr<WebView> page, std::string name)
    : NamedValueView("WebPage", std::move(name)), m_page(std::move(page))
{
}

std::shared_ptr<WebView> WebPageView::GetPage() const
{
    return m_page;
}

void WebPageView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::WebPage;
    description.webPage = m_page;
}

std::string WebPageView::PrintedValue() const
{
    return m_page ? m_page->GetMainFrameURL() : std::string();
}

}  // namespace klplatform
