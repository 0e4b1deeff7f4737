#pragma once

#include <QPointer>
#include <QWebEngineView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/qt/QtWebEngineLoader.h"
#include "platform/application/webview/WebView.h"

namespace klplatform
{

class QtEnginePage;

// The browser engine's web view: a QWebEngineView whose page lives in the
// profile of its use (QtEngineProfiles.h).
//
// - A page of the program's own, on the internal host, is answered in the
//   process: the resource-load delegate prepares the request (its in-process
//   handler, its cookies) and the registered protocol answers it; the body
//   becomes the page's content at that address, so that the page has the
//   internal host's origin and its cookies. Every other address loads from
//   the network.
// - The view loads only the origin of the address it was given (and the
//   internal host): a link elsewhere opens in the user's browser, any other
//   navigation there is refused with a log line; no new windows, no
//   downloads, no file access from a page.
// - The page's own requests that the program answers (its pictures,
//   scripts, style sheets) go to the in-process scheme "kl-internal", whose
//   handler takes them from the view's delegate and protocol.
// - The page's calls into the program go through a web channel object
//   ("webViewInternal", QtEngineChannel.h) whose requests are addressed at
//   the page's own origin, so that only what the view's protocol claims for
//   that origin answers.
//
// Main thread only (Qt's GUI thread); delegate calls arrive there.
class QtEngineWebView : public WebView, public std::enable_shared_from_this<QtEngineWebView>
{
public:
    // A view whose page's in-process requests reach it (by its number).
    static std::shared_ptr<QtEngineWebView> Create(WebViewUse use);
    explicit QtEngineWebView(WebViewUse use);
    ~QtEngineWebView() override;
    QtEngineWebView(const QtEngineWebView&) = delete;
    QtEngineWebView& operator=(const QtEngineWebView&) = delete;

    void LoadMainFrame(WebRequest request) override;
    void SendPageRequest(WebRequest request, PageRequestDone done) override;

    void UnregisterDraggedTypes() override;

    void CallScriptFunction(const std::vector<std::string>& objectPath, const std::string& method,
                            const std::vector<std::string>& arguments, ScriptDone done) override;
    void SetCookie(const HttpCookie& cookie) override;
    void ClearCookies() override;

    // The widget that shows the page; a window's view tree takes it in and
    // gives it back (QtWebPageHost). Empty once the view is gone.
    QWebEngineView* Widget() const { return m_widget; }

    // A navigation the page asks for (a link, a script, a form): true when
    // the engine may load it; the view answers an in-process address
    // itself and hands a link elsewhere to the user's browser.
    bool AcceptNavigation(const std::string& url, bool mainFrame, bool userLink);
    // A request of the page's own through the channel: answered in the
    // process when the view's protocol claims it at the page's origin,
    // else status 404.
    WebResponse AnswerPageCall(const std::string& method, const std::string& path,
                               const std::string& body);
    // A resource of the page's own (a picture, a script) that the view's
    // protocol answers, for a request from the page's own origin
    // (`initiator`); nothing otherwise.
    std::optional<WebResponse> AnswerPageResource(const std::string& url, const std::string& method,
                                                  const std::string& initiator);

private:
    void LoadInProcess(WebRequest request, int redirects);
    void Finished(bool ok);
    void SetState(LoadState state, std::string error = std::string());
    bool IsAllowedOrigin(const std::string& url) const;

    const WebViewUse m_use;
    std::uint64_t m_number = 0;
    QPointer<QWebEngineView> m_widget;
    QtEnginePage* m_page = nullptr;
    // "scheme://host[:port]" of the address the owner loaded.
    std::string m_origin;
    // A page set from an in-process answer reports its own load as done.
    bool m_inProcessPage = false;
};

// Starts the engine in a process whose Qt application exists (the window
// module loads the engine's when the first web view is asked for,
// QtWebEngineLoader.h), and fills `engine` with its maker of web views.
// Sets first what the engine reads as it starts: the in-process scheme,
// and its sandbox, which is turned off, and said in the system log, only
// where it cannot start (a run as root). Main thread.
void StartWebEngine(QtWebEngine& engine);

}  // namespace klplatform
