#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

struct HttpCookie;

// One request of a web page. Header names compare without case.
struct WebRequest
{
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headerFields;
    std::string body;
    // Whether the loading layer may add and store cookies itself; the
    // loading layer of this platform never does, the flag only records the
    // owner's choice.
    bool shouldHandleCookies = true;
    // Per-request properties of the URL loading, by key: what a protocol
    // needs to answer the request (set before it is sent).
    std::map<std::string, std::shared_ptr<void>> properties;

    // The first value of the header field; empty when there is none.
    std::string HeaderField(const std::string& name) const;
    // Replaces every field of that name.
    void SetHeaderField(const std::string& name, const std::string& value);
};

struct WebResponse
{
    std::string url;
    std::int32_t status = 0;
    std::vector<std::pair<std::string, std::string>> headerFields;
    std::string body;

    std::string HeaderValue(const std::string& name) const;
    std::vector<std::string> HeaderValues(const std::string& name) const;
};

// A protocol of the URL loading that answers some requests itself (the
// in-process answers of an embedded page). Registered protocols are asked
// before the network, the one registered last first. StartLoading runs on
// the thread that loads (the main thread here) and must not block long.
class WebURLProtocol
{
public:
    virtual ~WebURLProtocol() = default;
    virtual bool CanInit(const WebRequest& request) const = 0;
    virtual WebResponse StartLoading(const WebRequest& request) = 0;
};
// Any thread; nothing unregisters a protocol.
void RegisterWebURLProtocol(const std::shared_ptr<WebURLProtocol>& protocol);
// The answer of the protocol registered last that claims the request;
// nothing when none does.
std::optional<WebResponse> AnswerInProcess(const WebRequest& request);
// Whether a registered protocol claims the request (it would answer it).
bool IsAnsweredInProcess(const WebRequest& request);

// Loads the requests no protocol claims: calls `done` once, on any thread,
// with the response or with an error text (then the response is empty).
// The application installs one over its HTTP client; without one every
// such request fails with "no network loading in this process".
using WebNetworkDone = std::function<void(const WebResponse& response, const std::string& error)>;
using WebNetworkLoader = std::function<void(const WebRequest& request, WebNetworkDone done)>;
void SetWebNetworkLoader(WebNetworkLoader loader);

// What a web view tells about the loading of each of its requests. Main
// thread; a delegate must outlive its registration.
class WebViewResourceLoadDelegate
{
public:
    virtual ~WebViewResourceLoadDelegate() = default;
    // Before a request is sent, and again for each redirect (with the
    // redirect's response); the delegate may change the request.
    virtual void WillSendRequest(WebRequest& request, const WebResponse* redirectResponse) = 0;
    virtual void DidReceiveResponse(const WebResponse& response) = 0;
    // A cookie the view's own cookie jar stored (`removed`: dropped); only
    // a view with a jar of its own (the browser engine's) tells.
    virtual void CookieChanged(const HttpCookie&, bool /*removed*/) {}
};

// What a web view tells about the loading of its main frame. Main thread.
class WebViewFrameLoadDelegate
{
public:
    virtual ~WebViewFrameLoadDelegate() = default;
    virtual void DidReceiveTitle(const std::string& title, bool mainFrame) = 0;
    virtual void DidFinishLoad(const std::string& url) = 0;
    virtual void DidFailLoad(const std::string& error) = 0;
};

// A web view that shows one page: what the window's owners set and read
// (the main frame's address, its title, the load state, the delegates), the
// page's own requests and the calls into its scripts. Two kinds implement
// it: the headless view below every machine, and the browser engine's view
// of the desktop view where the engine is built in (CreateWebView).
//
// Threads: the main thread for every call and every delegate call. A
// callback may run before the call returns (the headless view answers some
// at once) or on a later turn of the main loop; none runs after the view
// is gone.
class WebView
{
public:
    enum class LoadState
    {
        Idle,
        Loading,
        Loaded,
        Failed,
    };
    using PageRequestDone = std::function<void(const WebResponse&, const std::string& error)>;
    // `called`: the function was found and ran; `result`: its value as text,
    // nothing when it is undefined.
    using ScriptDone = std::function<void(bool called, const std::optional<std::string>& result)>;

    virtual ~WebView() = default;

    void SetResourceLoadDelegate(WebViewResourceLoadDelegate* delegate)
    {
        m_resourceDelegate = delegate;
    }
    WebViewResourceLoadDelegate* GetResourceLoadDelegate() const { return m_resourceDelegate; }
    void SetFrameLoadDelegate(WebViewFrameLoadDelegate* delegate) { m_frameDelegate = delegate; }
    WebViewFrameLoadDelegate* GetFrameLoadDelegate() const { return m_frameDelegate; }
    // Runs after each change of the address, title or state.
    void SetChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    // Loads the main frame; a load under way is dropped.
    virtual void LoadMainFrame(WebRequest request) = 0;
    // A request of the page's own (what its scripts send), with the same
    // delegate calls; a relative address is resolved against the main
    // frame's.
    virtual void SendPageRequest(WebRequest request, PageRequestDone done) = 0;

    std::string GetMainFrameURL() const { return m_mainFrameURL; }
    std::string GetTitle() const { return m_title; }
    LoadState GetLoadState() const { return m_state; }
    // "Idle", "Loading", "Loaded" or "Failed: <error>".
    std::string GetStateText() const;

    // Nothing can be dropped onto the page any more.
    virtual void UnregisterDraggedTypes() = 0;
    bool AcceptsDrops() const { return m_acceptsDrops; }

    // Walks `objectPath` from the window's script object and calls
    // `method` with the arguments as strings; `done` gets whether it ran
    // and its value. The engine answers on a later turn: a page's script
    // runs in another process.
    virtual void CallScriptFunction(const std::vector<std::string>& objectPath,
                                    const std::string& method,
                                    const std::vector<std::string>& arguments, ScriptDone done) = 0;

    // A cookie of the program's store that the page is to see. The headless
    // view keeps none (its requests carry the store's cookies in their
    // header fields); the engine's view hands it to its cookie jar.
    virtual void SetCookie(const HttpCookie& cookie) = 0;
    // Empties the view's cookie jar (the program's store was emptied).
    virtual void ClearCookies() = 0;

protected:
    // Calls the change handler, if any.
    void Changed() const;

    // What every view keeps alike, set as its page loads.
    WebViewResourceLoadDelegate* m_resourceDelegate = nullptr;
    WebViewFrameLoadDelegate* m_frameDelegate = nullptr;
    std::string m_mainFrameURL;
    std::string m_title;
    LoadState m_state = LoadState::Idle;
    // The failure text of the state Failed.
    std::string m_error;
    bool m_acceptsDrops = true;

private:
    std::function<void()> m_changeHandler;
};

// What makes the web views of the process: the desktop view installs the
// browser engine's maker while it runs; without one (or when it gives
// nothing) a view is headless. `poster` hands work to the main thread
// (default: the process's main loop). Main thread.
enum class WebViewUse
{
    // A page of the program's own (the embedded web windows).
    Embedded,
    // A page of the product's web services (the hosted web windows).
    Hosted,
};
using WebViewPoster = std::function<void(std::function<void()>)>;
using WebViewMaker = std::function<std::shared_ptr<WebView>(WebViewUse use)>;
void SetWebViewMaker(WebViewMaker maker);
std::shared_ptr<WebView> CreateWebView(WebViewUse use, WebViewPoster poster = WebViewPoster());

}  // namespace klplatform
