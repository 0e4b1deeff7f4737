#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/webview/WebView.h"

namespace klplatform
{

// The web view of this platform, without a browser engine: it keeps what
// the owners set and read (the main frame's address, its title, the load
// state, the delegates), loads its main frame and the page's own requests
// through the registered protocols or the network loader, following up to
// ten redirects, and takes the page's title from its "<title>". There is no
// script engine: a call into the page's scripts reaches only a function a
// test registered.
//
// Threads: the main thread (where the poster runs work) for every call and
// every delegate call; a load's network step runs elsewhere and comes back
// through that loop. A load still under way when the view goes is dropped.
class HeadlessWebView : public WebView, public std::enable_shared_from_this<HeadlessWebView>
{
public:
    // Nothing: the call failed or its result is undefined.
    using ScriptFunction =
        std::function<std::optional<std::string>(const std::vector<std::string>& arguments)>;

    static constexpr int kMaxRedirects = 10;

    // Hands work to the main thread.
    using Poster = WebViewPoster;

    // A view whose loads come back through `poster` (default: the
    // process's main loop).
    static std::shared_ptr<HeadlessWebView> Create(Poster poster = Poster());
    explicit HeadlessWebView(Poster poster);

    void LoadMainFrame(WebRequest request) override;
    void SendPageRequest(WebRequest request, PageRequestDone done) override;

    void UnregisterDraggedTypes() override;

    // A script function at a dotted key path of the window's script object
    // ("a.b.f"): what a page's script would offer.
    void RegisterScriptFunction(const std::string& keyPath, ScriptFunction function);
    // Answers before it returns: false when an object or the method is
    // missing.
    void CallScriptFunction(const std::vector<std::string>& objectPath, const std::string& method,
                            const std::vector<std::string>& arguments, ScriptDone done) override;
    void SetCookie(const HttpCookie&) override {}
    void ClearCookies() override {}

    // The text of the first "<title>" of an HTML text, blanks collapsed.
    static std::string TitleOfPage(const std::string& html);

private:
    struct Load;
    void Send(const std::shared_ptr<Load>& load, WebRequest request,
              const WebResponse* redirectResponse);
    void Arrived(const std::shared_ptr<Load>& load, const WebRequest& request,
                 const WebResponse& response, const std::string& error);

    const Poster m_poster;
    std::shared_ptr<Load> m_mainLoad;
    std::map<std::string, ScriptFunction> m_scriptFunctions;
};

}  // namespace klplatform
