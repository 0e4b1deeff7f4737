#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{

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
class HeadlessWebView : public std::enable_shared_from_this<HeadlessWebView>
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
    // Nothing: the call failed or its result is undefined.
    using ScriptFunction =
        std::function<std::optional<std::string>(const std::vector<std::string>& arguments)>;

    static constexpr int kMaxRedirects = 10;

    // Hands work to the main thread.
    using Poster = std::function<void(std::function<void()>)>;

    // A view whose loads come back through `poster` (default: the
    // process's main loop).
    static std::shared_ptr<HeadlessWebView> Create(Poster poster = Poster());
    explicit HeadlessWebView(Poster poster);

    void SetResourceLoadDelegate(WebViewResourceLoadDelegate* delegate);
    WebViewResourceLoadDelegate* GetResourceLoadDelegate() const;
    void SetFrameLoadDelegate(WebViewFrameLoadDelegate* delegate);
    WebViewFrameLoadDelegate* GetFrameLoadDelegate() const;
    // Runs after each change of the address, title or state.
    void SetChangeHandler(std::function<void()> handler);

    // Loads the main frame; a load under way is dropped.
    void LoadMainFrame(WebRequest request);
    // A request of the page's own (what its scripts would send), with the
    // same delegate calls; a relative address is resolved against the main
    // frame's.
    void SendPageRequest(WebRequest request, PageRequestDone done);

    std::string GetMainFrameURL() const;
    std::string GetTitle() const;
    LoadState GetLoadState() const;
    // "Idle", "Loading", "Loaded" or "Failed: <error>".
    std::string GetStateText() const;

    // Nothing can be dropped onto the page any more.
    void UnregisterDraggedTypes();
    bool AcceptsDrops() const;

    // A script function at a dotted key path of the window's script object
    // ("a.b.f"): what a page's script would offer.
    void RegisterScriptFunction(const std::string& keyPath, ScriptFunction function);
    // Walks `objectPath` from the window's script object and calls `method`;
    // false when an object or the method is missing.
    bool CallScriptFunction(const std::vector<std::string>& objectPath, const std::string& method,
                            const std::vector<std::string>& arguments,
                            std::optional<std::string>& result) const;

    // The text of the first "<title>" of an HTML text, blanks collapsed.
    static std::string TitleOfPage(const std::string& html);

private:
    struct Load;
    void Send(const std::shared_ptr<Load>& load, WebRequest request,
              const WebResponse* redirectResponse);
    void Arrived(const std::shared_ptr<Load>& load, const WebRequest& request,
                 const WebResponse& response, const std::string& error);
    void Changed();

    const Poster m_poster;
    WebViewResourceLoadDelegate* m_resourceDelegate = nullptr;
    WebViewFrameLoadDelegate* m_frameDelegate = nullptr;
    std::function<void()> m_changeHandler;
    std::shared_ptr<Load> m_mainLoad;
    std::string m_mainFrameURL;
    std::string m_title;
    LoadState m_state = LoadState::Idle;
    std::string m_error;
    bool m_acceptsDrops = true;
    std::map<std::string, ScriptFunction> m_scriptFunctions;
};

}  // namespace klplatform
