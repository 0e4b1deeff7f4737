#include "platform/application/webview/HeadlessWebView.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/webview/WebUrl.h"

namespace klplatform
{
namespace
{
bool SameHeaderName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](unsigned char x, unsigned char y)
                                              { return std::tolower(x) == std::tolower(y); });
}

std::vector<std::string> ValuesOf(const std::vector<std::pair<std::string, std::string>>& fields,
                                  const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& field : fields)
    {
        if (SameHeaderName(field.first, name))
        {
            values.push_back(field.second);
        }
    }
    return values;
}

std::mutex g_loadingMutex;
std::vector<std::shared_ptr<WebURLProtocol>> g_protocols;
WebNetworkLoader g_networkLoader;

std::shared_ptr<WebURLProtocol> ClaimingProtocol(const WebRequest& request)
{
    std::vector<std::shared_ptr<WebURLProtocol>> protocols;
    {
        std::lock_guard<std::mutex> lock(g_loadingMutex);
        protocols = g_protocols;
    }
    for (auto it = protocols.rbegin(); it != protocols.rend(); ++it)
    {
        if ((*it)->CanInit(request))
        {
            return *it;
        }
    }
    return nullptr;
}

WebNetworkLoader InstalledNetworkLoader()
{
    std::lock_guard<std::mutex> lock(g_loadingMutex);
    return g_networkLoader;
}

bool IsRedirect(std::int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
}  // namespace

std::string WebRequest::HeaderField(const std::string& name) const
{
    const auto values = ValuesOf(headerFields, name);
    return values.empty() ? std::string() : values.front();
}

void WebRequest::SetHeaderField(const std::string& name, const std::string& value)
{
    headerFields.erase(std::remove_if(headerFields.begin(), headerFields.end(),
                                      [&](const std::pair<std::string, std::string>& field)
                                      { return SameHeaderName(field.first, name); }),
                       headerFields.end());
    headerFields.emplace_back(name, value);
}

std::string WebResponse::HeaderValue(const std::string& name) const
{
    const auto values = ValuesOf(headerFields, name);
    return values.empty() ? std::string() : values.front();
}

std::vector<std::string> WebResponse::HeaderValues(const std::string& name) const
{
    return ValuesOf(headerFields, name);
}

void RegisterWebURLProtocol(const std::shared_ptr<WebURLProtocol>& protocol)
{
    if (protocol)
    {
        std::lock_guard<std::mutex> lock(g_loadingMutex);
        g_protocols.push_back(protocol);
    }
}

std::optional<WebResponse> AnswerInProcess(const WebRequest& request)
{
    if (const auto protocol = ClaimingProtocol(request))
    {
        return protocol->StartLoading(request);
    }
    return std::nullopt;
}

bool IsAnsweredInProcess(const WebRequest& request)
{
    return ClaimingProtocol(request) != nullptr;
}

void SetWebNetworkLoader(WebNetworkLoader loader)
{
    std::lock_guard<std::mutex> lock(g_loadingMutex);
    g_networkLoader = std::move(loader);
}

struct HeadlessWebView::Load
{
    bool mainFrame = false;
    int redirects = 0;
    bool dropped = false;
    PageRequestDone done;
};

std::shared_ptr<HeadlessWebView> HeadlessWebView::Create(Poster poster)
{
    if (!poster)
    {
        poster = [](std::function<void()> work) { MainLoop::Instance().Post(std::move(work)); };
    }
    return std::make_shared<HeadlessWebView>(std::move(poster));
}

HeadlessWebView::HeadlessWebView(Poster poster) : m_poster(std::move(poster)) {}

void HeadlessWebView::LoadMainFrame(WebRequest request)
{
    if (m_mainLoad)
    {
        m_mainLoad->dropped = true;
    }
    m_mainLoad = std::make_shared<Load>();
    m_mainLoad->mainFrame = true;
    m_mainFrameURL = request.url;
    m_title.clear();
    m_error.clear();
    m_state = LoadState::Loading;
    Changed();
    Send(m_mainLoad, std::move(request), nullptr);
}

void HeadlessWebView::SendPageRequest(WebRequest request, PageRequestDone done)
{
    if (const auto page = WebUrl::Parse(m_mainFrameURL))
    {
        request.url = page->Resolve(request.url);
    }
    auto load = std::make_shared<Load>();
    load->done = std::move(done);
    Send(load, std::move(request), nullptr);
}

void HeadlessWebView::Send(const std::shared_ptr<Load>& load, WebRequest request,
                           const WebResponse* redirectResponse)
{
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->WillSendRequest(request, redirectResponse);
    }
    const std::weak_ptr<HeadlessWebView> weak = weak_from_this();
    const Poster post = m_poster;
    const auto arrive = [weak, load, request](const WebResponse& response, const std::string& error)
    {
        if (const auto self = weak.lock())
        {
            self->Arrived(load, request, response, error);
        }
    };
    if (const auto answer = AnswerInProcess(request))
    {
        const WebResponse response = *answer;
        // Delivered on a later turn, as a loading thread's answer would be.
        post([arrive, response] { arrive(response, std::string()); });
        return;
    }
    const WebNetworkLoader loader = InstalledNetworkLoader();
    if (!loader || !WebUrl::Parse(request.url))
    {
        const std::string error =
            loader ? "no address " + request.url : "no network loading in this process";
        post([arrive, error] { arrive(WebResponse(), error); });
        return;
    }
    loader(request, [post, arrive](const WebResponse& response, const std::string& error)
           { post([arrive, response, error] { arrive(response, error); }); });
}

void HeadlessWebView::Arrived(const std::shared_ptr<Load>& load, const WebRequest& request,
                              const WebResponse& response, const std::string& error)
{
    if (load->dropped)
    {
        return;
    }
    std::string failure = error;
    const std::string location = response.HeaderValue("Location");
    if (failure.empty() && IsRedirect(response.status) && !location.empty())
    {
        if (++load->redirects > kMaxRedirects)
        {
            failure = "too many redirects";
        }
        else
        {
            WebRequest next = request;
            const auto from = WebUrl::Parse(request.url);
            next.url = from ? from->Resolve(location) : location;
            if (response.status == 303 ||
                ((response.status == 301 || response.status == 302) && request.method == "POST"))
            {
                next.method = "GET";
                next.body.clear();
            }
            if (load->mainFrame)
            {
                m_mainFrameURL = next.url;
                Changed();
            }
            Send(load, std::move(next), &response);
            return;
        }
    }
    if (failure.empty() && m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->DidReceiveResponse(response);
    }
    if (!load->mainFrame)
    {
        if (load->done)
        {
            load->done(response, failure);
        }
        return;
    }
    m_mainLoad.reset();
    if (!failure.empty())
    {
        m_state = LoadState::Failed;
        m_error = failure;
        Changed();
        if (m_frameDelegate != nullptr)
        {
            m_frameDelegate->DidFailLoad(failure);
        }
        return;
    }
    m_mainFrameURL = response.url.empty() ? request.url : response.url;
    const std::string type = response.HeaderValue("Content-Type");
    m_title = type.find("html") != std::string::npos ? TitleOfPage(response.body) : std::string();
    m_state = LoadState::Loaded;
    Changed();
    if (m_frameDelegate != nullptr)
    {
        if (!m_title.empty())
        {
            m_frameDelegate->DidReceiveTitle(m_title, true);
        }
        m_frameDelegate->DidFinishLoad(m_mainFrameURL);
    }
}

void HeadlessWebView::UnregisterDraggedTypes()
{
    m_acceptsDrops = false;
}

void HeadlessWebView::RegisterScriptFunction(const std::string& keyPath, ScriptFunction function)
{
    m_scriptFunctions[keyPath] = std::move(function);
}

void HeadlessWebView::CallScriptFunction(const std::vector<std::string>& objectPath,
                                         const std::string& method,
                                         const std::vector<std::string>& arguments, ScriptDone done)
{
    std::string keyPath;
    for (const std::string& key : objectPath)
    {
        keyPath += key + ".";
    }
    const auto found = m_scriptFunctions.find(keyPath + method);
    if (found == m_scriptFunctions.end() || !found->second)
    {
        done(false, std::nullopt);
        return;
    }
    done(true, found->second(arguments));
}

std::string HeadlessWebView::TitleOfPage(const std::string& html)
{
    std::string lower = html;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t open = lower.find("<title");
    while (open != std::string::npos && open + 6 < lower.size() && lower[open + 6] != '>' &&
           !std::isspace(static_cast<unsigned char>(lower[open + 6])))
    {
        open = lower.find("<title", open + 6);
    }
    if (open == std::string::npos)
    {
        return std::string();
    }
    const std::size_t start = lower.find('>', open);
    const std::size_t end = start == std::string::npos ? start : lower.find("</title", start);
    if (end == std::string::npos)
    {
        return std::string();
    }
    std::string title;
    bool blank = false;
    for (std::size_t i = start + 1; i < end; ++i)
    {
        if (std::isspace(static_cast<unsigned char>(html[i])))
        {
            blank = !title.empty();
            continue;
        }
        if (blank)
        {
            title += ' ';
            blank = false;
        }
        title += html[i];
    }
    return title;
}

}  // namespace klplatform
