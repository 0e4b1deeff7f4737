/*
 * Chooses which kind of web view the process gets and holds what the kinds share. CreateWebView
 * asks the installed maker first and falls back to a headless view when there is none or it
 * returns null. The poster goes only to the headless view.
 */
#include "platform/application/webview/WebView.h"

#include <mutex>

#include "platform/application/webview/HeadlessWebView.h"

namespace klplatform
{
namespace
{
std::mutex g_makerMutex;
WebViewMaker g_maker;
}  // namespace

std::string WebView::GetStateText() const
{
    switch (GetLoadState())
    {
        case LoadState::Idle:
            return "Idle";
        case LoadState::Loading:
            return "Loading";
        case LoadState::Loaded:
            return "Loaded";
        case LoadState::Failed:
            return "Failed: " + m_error;
    }
    return std::string();
}

void WebView::Changed() const
{
    if (m_changeHandler)
    {
        m_changeHandler();
    }
}

void SetWebViewMaker(WebViewMaker maker)
{
    std::lock_guard<std::mutex> lock(g_makerMutex);
    g_maker = std::move(maker);
}

std::shared_ptr<WebView> CreateWebView(WebViewUse use, WebViewPoster poster)
{
    WebViewMaker maker;
    {
        std::lock_guard<std::mutex> lock(g_makerMutex);
        // Copied so that the maker runs without the mutex held; one that calls SetWebViewMaker
        // would otherwise deadlock.
        maker = g_maker;
    }
    if (maker)
    {
        if (auto view = maker(use))
        {
            return view;
        }
    }
    return HeadlessWebView::Create(std::move(poster));
}

}  // namespace klplatform
