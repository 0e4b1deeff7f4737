/*
 * Runs one browser widget whose page comes either from the network through the engine or from
 * answers the program gives in-process. LoadMainFrame chooses the way; LoadInProcess follows
 * redirects and sets the final body as the page's content, and Finished ends a load the engine
 * carried out. Navigations, resources and script calls of the page come back through
 * AcceptNavigation, AnswerPageResource and AnswerPageCall, which tie them to an origin. The load
 * state, the main frame's address and the allowed origin are shared by these steps, so they are
 * set before the engine is asked to load.
 */
#include "platform/application/qt/webengine/QtEngineWebView.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <cstdlib>

#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/webengine/QtEngineChannel.h"
#include "platform/application/qt/webengine/QtEngineStart.h"
#include "platform/application/services/UrlOpener.h"
#include "platform/application/webview/HttpCookie.h"
#include "platform/application/webview/WebUrl.h"
#include "platform/machine/SystemLog.h"

namespace klplatform
{

// The page of one view: its navigations go through the view's rules, and it
// opens no windows of its own.
class QtEnginePage : public QWebEnginePage
{
public:
    // The owner is a bare pointer: the view deletes its widget, and this page as the widget's
    // child, in its own destructor, so the page does not outlive the view it asks.
    QtEnginePage(QWebEngineProfile* profile, QtEngineWebView* owner, QObject* parent)
        : QWebEnginePage(profile, parent), m_owner(owner)
    {
    }

    // The content an in-process answer sets arrives as a navigation of its
    // own (a data address), which the view has asked for itself.
    bool expectsContent = false;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Another main-frame navigation that arrives first leaves the flag set and is judged by
        // the view's rules; the awaited data address clears it, so the flag lets through one
        // navigation and no more.
        if (expectsContent && isMainFrame && url.scheme() == QLatin1String("data"))
        {
            expectsContent = false;
            return true;
        }
        return m_owner->AcceptNavigation(FromQt(url.toString()), isMainFrame,
                                         type == NavigationTypeLinkClicked);
    }

    QWebEnginePage* createWindow(WebWindowType) override
    {
        WriteSystemLogInfo("An embedded web page asked for a window of its own: refused");
        return nullptr;
    }

private:
    QtEngineWebView* const m_owner;
};

namespace
{
// The injected script looks the object up as channel.objects.webViewInternal, so the two names
// must change together.
const char* const kChannelObjectName = "webViewInternal";

// A page's request the program answers goes to the view's in-process
// scheme instead of the network; the page itself (its main frame) the view
// loads on its own.
class QtInProcessRedirector : public QWebEngineUrlRequestInterceptor
{
public:
    QtInProcessRedirector(std::uint64_t number, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), m_number(number)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        {
            return;
        }
        // Only the address and the method are filled in, so whether a resource is answered
        // in-process is decided on those two. AnswerPageResource puts the same question again with
        // the same two values.
        WebRequest request;
        request.url = FromQt(info.requestUrl().toString());
        request.method = info.requestMethod().toStdString();
        if (!IsAnsweredInProcess(request))
        {
            return;
        }
        QUrl internal;
        internal.setScheme(QString::fromLatin1(kInternalScheme));
        internal.setPath(QString::number(m_number));
        internal.setQuery(QString::fromLatin1(info.requestUrl().toEncoded().toPercentEncoding()));
        info.redirect(internal);
    }

private:
    const std::uint64_t m_number;
};

// The first request counts as 0, so ten redirects are followed; the request counted as 10 fails if
// its answer redirects once more.
constexpr int kMaxInProcessRedirects = 10;

bool IsRedirect(std::int32_t status)
{
    // 304 is left out, since it reports an unchanged copy and sends nobody to another address.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Qt's client of the web channel, then the page's entry to the program:
// webViewInternal.request(method, path, body) gives a promise of
// {status, type, body}.
QString ChannelScript()
{
    // An empty result means that there is nothing to inject, which the constructor tests for.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!client.open(QIODevice::ReadOnly))
    {
        WriteSystemLog("The web channel's script is missing: pages cannot call the program");
        return QString();
    }
    // The ready promise settles once the channel has delivered its objects, so a call the page
    // makes earlier waits instead of failing. A missing body is sent as an empty string, and the
    // map that QtEngineChannel::request returns becomes the value of the page's promise.
    return QString::fromUtf8(client.readAll()) + QStringLiteral(R"(
(function () {
    if (!window.qt || !qt.webChannelTransport) {
        return;
    }
    var ready = new Promise(function (resolve) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            resolve(channel.objects.webViewInternal);
        });
    });
    window.webViewInternal = {
        request: function (method, path, body) {
            return ready.then(function (object) {
                return new Promise(function (resolve) {
                    object.request(String(method), String(path), body ? String(body) : "", resolve);
                });
            });
        }
    };
})();
)");
}

HttpCookie CookieOf(const QNetworkCookie& cookie)
{
    HttpCookie ours;
    ours.name = cookie.name().toStdString();
    ours.value = cookie.value().toStdString();
    // Host names are compared without regard to case, so the domain is handed on in one form.
    ours.domain = FromQt(cookie.domain().toLower());
    ours.path = FromQt(cookie.path());
    // A session cookie leaves expires unset, the same sign by which SetCookie gives a cookie no
    // expiration date.
    if (!cookie.isSessionCookie())
    {
        ours.expires = HttpCookie::Clock::from_time_t(
            static_cast<std::time_t>(cookie.expirationDate().toSecsSinceEpoch()));
    }
    ours.secure = cookie.isSecure();
    ours.httpOnly = cookie.isHttpOnly();
    return ours;
}
}  // namespace

QtEngineWebView::QtEngineWebView(WebViewUse use) : m_use(use)
{
    // The profile is shared by the views of one use: they see the same cookies, and a view going
    // away leaves the profile in place.
    QWebEngineProfile* profile = ProfileFor(use);
    m_widget = new QWebEngineView();
    m_page = new QtEnginePage(profile, this, m_widget);
    m_widget->setPage(m_page);
    static std::uint64_t lastNumber = 0;
    // Numbers start at 1 and are not given out again, so an in-process address left over from a
    // closed view cannot reach a later one.
    m_number = ++lastNumber;
    m_page->setUrlRequestInterceptor(new QtInProcessRedirector(m_number, m_page));
    // Only copying: no item that opens, saves or navigates.
    m_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // The widget is the receiver, so the connection ends with it, and the two pointers captured
    // here are used only while the widget lives.
    QObject::connect(m_widget, &QWidget::customContextMenuRequested, m_widget,
                     [widget = m_widget.data(), page = m_page](const QPoint& at)
                     {
                         QMenu menu(widget);
                         menu.addAction(page->action(QWebEnginePage::Copy));
                         menu.exec(widget->mapToGlobal(at));
                     });

    auto* channel = new QWebChannel(m_page);
    channel->registerObject(
        QString::fromLatin1(kChannelObjectName),
        new QtEngineChannel(
            [this](const QString& method, const QString& path, const QString& body)
            {
                // The engine's strings are converted on the way in and out, so AnswerPageCall
                // itself works with the program's own types only.
                const WebResponse response =
                    AnswerPageCall(FromQt(method), FromQt(path), FromQt(body));
                QVariantMap answer;
                answer.insert(QStringLiteral("status"), response.status);
                answer.insert(QStringLiteral("type"), ToQt(response.HeaderValue("Content-Type")));
                answer.insert(QStringLiteral("body"), ToQt(response.body));
                return answer;
            },
            channel));
    m_page->setWebChannel(channel);
    // The script is read once for the whole run and shared by the views that follow; a missing
    // resource is therefore also logged once.
    static const QString script = ChannelScript();
    if (!script.isEmpty())
    {
        QWebEngineScript entry;
        entry.setName(QStringLiteral("webViewInternal"));
        entry.setSourceCode(script);
        // Injected at document creation, the entry exists before the page's own scripts run and
        // may call it. It needs the main world, because those scripts and the channel's transport
        // live there. Frames inside the page do not get it.
        entry.setInjectionPoint(QWebEngineScript::DocumentCreation);
        entry.setWorldId(QWebEngineScript::MainWorld);
        entry.setRunsOnSubFrames(false);
        m_page->scripts().insert(entry);
    }

    QObject::connect(m_page, &QWebEnginePage::titleChanged, m_widget,
                     [this](const QString& title)
                     {
                         // The title is stored before Changed and the delegate are called, so that
                         // whoever reads the view in response finds the new one.
                         m_title = FromQt(title);
                         Changed();
                         if (m_frameDelegate != nullptr)
                         {
                             m_frameDelegate->DidReceiveTitle(m_title, true);
                         }
                     });
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_widget,
                     [this](bool ok) { Finished(ok); });
    // The cookie store belongs to the shared profile: a delegate also hears of cookies that
    // another view of the same use added or removed. The second argument of CookieChanged is true
    // for a removal.
    QWebEngineCookieStore* cookies = profile->cookieStore();
    QObject::connect(cookies, &QWebEngineCookieStore::cookieAdded, m_widget,
                     [this](const QNetworkCookie& cookie)
                     {
                         if (m_resourceDelegate != nullptr)
                         {
                             m_resourceDelegate->CookieChanged(CookieOf(cookie), false);
                         }
                     });
    QObject::connect(cookies, &QWebEngineCookieStore::cookieRemoved, m_widget,
                     [this](const QNetworkCookie& cookie)
                     {
                         if (m_resourceDelegate != nullptr)
                         {
                             m_resourceDelegate->CookieChanged(CookieOf(cookie), true);
                         }
                     });
}

QtEngineWebView::~QtEngineWebView()
{
    // The number goes first, so that a resource request arriving while the widget is torn down
    // finds no view and fails as not found.
    ViewsByNumber().erase(m_number);
    // The page and its channel go with the widget; their connections to
    // this object end with it.
    delete m_widget.data();
}

void QtEngineWebView::LoadMainFrame(WebRequest request)
{
    const auto url = WebUrl::Parse(request.url);
    // The address is kept even when it cannot be parsed, and the title of the page before is
    // dropped in either case.
    m_mainFrameURL = request.url;
    m_title.clear();
    if (!url)
    {
        SetState(LoadState::Failed, "no address " + request.url);
        return;
    }
    // The origin has to be in place before the load: the engine submits the load to
    // AcceptNavigation, which lets a network address pass only when its origin equals this one.
    m_origin = url->Origin();
    SetState(LoadState::Loading);
    if (IsAnsweredInProcess(request))
    {
        LoadInProcess(std::move(request), 0);
        return;
    }
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->WillSendRequest(request, nullptr);
    }
    // Tells Finished to take the final address from the engine, which may have followed redirects
    // on the network.
    m_inProcessPage = false;
    m_page->load(QUrl(ToQt(request.url)));
}

void QtEngineWebView::LoadInProcess(WebRequest request, int redirects)
{
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->WillSendRequest(request, nullptr);
    }
    // The answer is there when this call returns, so redirects are followed by plain recursion
    // before the engine sees anything of the page.
    const std::optional<WebResponse> answer = AnswerInProcess(request);
    if (!answer)
    {
        SetState(LoadState::Failed, "no answer for " + request.url);
        return;
    }
    const std::string location = answer->HeaderValue("Location");
    // A redirect status without a Location is not followed. It falls through to the status test
    // below and fails there, for example as "status 302".
    if (IsRedirect(answer->status) && !location.empty())
    {
        if (redirects >= kMaxInProcessRedirects)
        {
            SetState(LoadState::Failed, "too many redirects");
            return;
        }
        const auto from = WebUrl::Parse(request.url);
        WebRequest next = request;
        next.url = from ? from->Resolve(location) : location;
        next.method = "GET";
        next.body.clear();
        next.properties.clear();
        // A redirect that leaves the in-process addresses starts over in LoadMainFrame, which
        // takes the new origin as the allowed one and lets the engine load the page.
        if (!IsAnsweredInProcess(next))
        {
            LoadMainFrame(std::move(next));
            return;
        }
        LoadInProcess(std::move(next), redirects + 1);
        return;
    }
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->DidReceiveResponse(*answer);
    }
    // Only 200 becomes a page. SetState comes before the delegate call because it stores the error
    // text that DidFailLoad passes on.
    if (answer->status != 200)
    {
        SetState(LoadState::Failed, "status " + std::to_string(answer->status));
        if (m_frameDelegate != nullptr)
        {
            m_frameDelegate->DidFailLoad(m_error);
        }
        return;
    }
    // After redirects this is the address of the last request, not the one first asked for.
    // Finished leaves it alone because m_inProcessPage is set.
    m_mainFrameURL = request.url;
    m_inProcessPage = true;
    // The page gets the internal address as its own: its origin, its
    // cookies and its relative addresses are those of that address.
    m_page->expectsContent = true;
    std::string type = answer->HeaderValue("Content-Type");
    if (type.empty())
    {
        type = "text/html";
    }
    m_page->setContent(QByteArray(answer->body.data(), static_cast<qsizetype>(answer->body.size())),
                       ToQt(type), QUrl(ToQt(request.url)));
}

void QtEngineWebView::Finished(bool ok)
{
    // Whatever loaded, the content the view set is no longer awaited: a
    // data address the page asks for later is the page's own.
    m_page->expectsContent = false;
    // A load that has already ended, for example as Failed in LoadInProcess, keeps its result: a
    // late signal from the engine neither changes the state nor calls the delegate again.
    if (m_state != LoadState::Loading)
    {
        return;
    }
    if (!ok)
    {
        SetState(LoadState::Failed, "the page did not load");
        if (m_frameDelegate != nullptr)
        {
            m_frameDelegate->DidFailLoad(m_error);
        }
        return;
    }
    // On the network the page may have ended at another address than the one requested; for
    // content set by the view, the requested address stands.
    if (!m_inProcessPage)
    {
        m_mainFrameURL = FromQt(m_page->url().toString());
    }
    SetState(LoadState::Loaded);
    if (m_frameDelegate != nullptr)
    {
        m_frameDelegate->DidFinishLoad(m_mainFrameURL);
    }
}

void QtEngineWebView::SetState(LoadState state, std::string error)
{
    m_state = state;
    // The default error replaces an older text, so a new Loading or Loaded state does not carry
    // the last failure along. Changed comes last and sees both fields updated.
    m_error = std::move(error);
    Changed();
}

std::shared_ptr<QtEngineWebView> QtEngineWebView::Create(WebViewUse use)
{
    // The view can be entered only here, not in its constructor, since no shared pointer to it
    // exists until make_shared returns. The map holds it weakly and does not keep it alive.
    auto view = std::make_shared<QtEngineWebView>(use);
    ViewsByNumber()[view->m_number] = view;
    return view;
}

bool QtEngineWebView::IsAllowedOrigin(const std::string& url) const
{
    const auto parsed = WebUrl::Parse(url);
    // Before a first load m_origin is empty, and the test for that keeps an address whose origin
    // is empty too from matching it.
    return parsed && !m_origin.empty() && parsed->Origin() == m_origin;
}

// The order of the tests decides: blank pages pass, main-frame addresses the program answers are
// taken over, the view's own origin is left to the engine, and a clicked http or https link goes
// to the browser. The rest is refused. True means that the engine goes on with the navigation
// itself.
bool QtEngineWebView::AcceptNavigation(const std::string& url, bool mainFrame, bool userLink)
{
    if (url == "about:blank" || url == "about:srcdoc")
    {
        return true;
    }
    WebRequest request;
    request.url = url;
    if (mainFrame && IsAnsweredInProcess(request))
    {
        // Answered here, on a later turn: the engine is inside its
        // navigation now.
        const std::weak_ptr<QtEngineWebView> weak = weak_from_this();
        // The view is held weakly because it may be gone by then. Loading has to be set before
        // LoadInProcess, or Finished would ignore the end of this load.
        QTimer::singleShot(0, m_widget,
                           [weak, request]
                           {
                               if (const auto self = weak.lock())
                               {
                                   self->m_mainFrameURL = request.url;
                                   self->SetState(LoadState::Loading);
                                   self->LoadInProcess(request, 0);
                               }
                           });
        return false;
    }
    // This covers frames as well as the page itself: a frame from another origin gets past neither
    // this test nor the link rule, which asks for the main frame.
    if (IsAllowedOrigin(url))
    {
        return true;
    }
    const auto parsed = WebUrl::Parse(url);
    // Only a link the user follows opens the browser; a redirect to another origin is refused, so
    // a page cannot start the browser that way.
    if (mainFrame && userLink && parsed && (parsed->scheme == "http" || parsed->scheme == "https"))
    {
        WriteSystemLogInfo("A link of an embedded web page opens in the browser: " + url);
        OpenWithDefaultApplication(url);
        return false;
    }
    WriteSystemLogInfo("An embedded web page may not load " + url + " (only " + m_origin + ")");
    return false;
}

WebResponse QtEngineWebView::AnswerPageCall(const std::string& method, const std::string& path,
                                            const std::string& body)
{
    WebResponse response;
    // The page the engine shows now decides the origin, not m_mainFrameURL, which already names
    // the next page while a load is under way.
    const auto page = WebUrl::Parse(FromQt(m_page->url().toString()));
    if (!page || path.empty() || path.front() != '/')
    {
        response.status = 400;
        return response;
    }
    WebRequest request;
    request.url = page->Origin() + path;
    request.method = method.empty() ? "GET" : method;
    request.body = body;
    if (!body.empty())
    {
        request.SetHeaderField("Content-Type", "application/json");
    }
    // Only what the view's protocol answers for the page's own origin: a
    // page elsewhere reaches nothing of the program's.
    if (!IsAnsweredInProcess(request))
    {
        response.status = 404;
        return response;
    }
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->WillSendRequest(request, nullptr);
    }
    // Without an answer the response stays as it was constructed, and the resource delegate hears
    // of the request but of no response.
    if (const auto answer = AnswerInProcess(request))
    {
        response = *answer;
        if (m_resourceDelegate != nullptr)
        {
            m_resourceDelegate->DidReceiveResponse(response);
        }
    }
    return response;
}

std::optional<WebResponse> QtEngineWebView::AnswerPageResource(const std::string& url,
                                                               const std::string& method,
                                                               const std::string& initiator)
{
    // Reached through the in-process scheme. An empty result makes its handler deny the request,
    // while an answer with a status other than 200 is reported there as not found.
    const auto page = WebUrl::Parse(FromQt(m_page->url().toString()));
    // The initiator must parse and share the origin of the page shown now, so a view still without
    // a page answers nothing here.
    const auto from = WebUrl::Parse(initiator);
    // Only the view's own page asks: the number in an address is no secret.
    if (!page || !from || from->Origin() != page->Origin())
    {
        WriteSystemLogInfo("An in-process answer for " + url + " was refused to " + initiator);
        return std::nullopt;
    }
    WebRequest request;
    request.url = url;
    request.method = method.empty() ? "GET" : method;
    // Asked again, since the address arrives from the query of an internal address and need not
    // have passed through the redirector.
    if (!IsAnsweredInProcess(request))
    {
        return std::nullopt;
    }
    if (m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->WillSendRequest(request, nullptr);
    }
    std::optional<WebResponse> answer = AnswerInProcess(request);
    if (answer && m_resourceDelegate != nullptr)
    {
        m_resourceDelegate->DidReceiveResponse(*answer);
    }
    return answer;
}

void QtEngineWebView::SendPageRequest(WebRequest request, PageRequestDone done)
{
    // A relative address is resolved against the main frame's; if that one does not parse, the
    // request's address is used as given.
    if (const auto page = WebUrl::Parse(m_mainFrameURL))
    {
        request.url = page->Resolve(request.url);
    }
    WebResponse response;
    std::string error;
    if (IsAnsweredInProcess(request))
    {
        if (m_resourceDelegate != nullptr)
        {
            m_resourceDelegate->WillSendRequest(request, nullptr);
        }
        // A missing answer is delivered as a default response with an empty error text; the error
        // is set only for addresses that are not answered in-process.
        response = AnswerInProcess(request).value_or(WebResponse());
        if (m_resourceDelegate != nullptr)
        {
            m_resourceDelegate->DidReceiveResponse(response);
        }
    }
    else
    {
        error = "the page's own requests to " + request.url + " are the engine's";
    }
    // Delivered on a later turn, as the page's own answer would be.
    const std::weak_ptr<QtEngineWebView> weak = weak_from_this();
    // The callback runs at most once and never before this method returns. It is dropped without a
    // call if the view or its widget goes first.
    QTimer::singleShot(0, m_widget,
                       [weak, done = std::move(done), response, error]
                       {
                           if (weak.lock() && done)
                           {
                               done(response, error);
                           }
                       });
}

void QtEngineWebView::UnregisterDraggedTypes()
{
    m_acceptsDrops = false;
    m_widget->setAcceptDrops(false);
}

void QtEngineWebView::CallScriptFunction(const std::vector<std::string>& objectPath,
                                         const std::string& method,
                                         const std::vector<std::string>& arguments, ScriptDone done)
{
    // The finished script is a function applied to three JSON values. Path app, method show and
    // argument x give (["app"], "show", ["x"]), which calls window.app.show("x"); an empty path
    // calls a function of window itself. JSON documents here are arrays, so the method is wrapped
    // in one and its brackets are cut off again. One arg call fills the three places in a single
    // pass, so a %1 inside an argument stays text.
    QJsonArray path;
    for (const std::string& key : objectPath)
    {
        path.append(ToQt(key));
    }
    QJsonArray values;
    for (const std::string& argument : arguments)
    {
        values.append(ToQt(argument));
    }
    // The names and arguments reach the page as JSON values, never as
    // script text.
    const QString script =
        QStringLiteral(
            "(function (path, method, args) {"
            "  try {"
            "    var object = window;"
            "    for (var i = 0; i < path.length; ++i) {"
            "      if (object === null || object === undefined) { return {ran: false}; }"
            "      object = object[path[i]];"
            "    }"
            "    if (object === null || object === undefined ||"
            "        typeof object[method] !== 'function') { return {ran: false}; }"
            "    var value = object[method].apply(object, args);"
            "    return {ran: true, defined: value !== undefined && value !== null,"
            "            value: value === undefined || value === null ? '' : String(value)};"
            "  } catch (e) { return {ran: false}; }"
            "})(%1, %2, %3)")
            .arg(QString::fromUtf8(QJsonDocument(path).toJson(QJsonDocument::Compact)),
                 QString::fromUtf8(
                     QJsonDocument(QJsonArray{ToQt(method)}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1),
                 QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    // The result arrives after this method has returned, so the callback checks that the view
    // still exists and otherwise drops the result.
    const std::weak_ptr<QtEngineWebView> weak = weak_from_this();
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [weak, done = std::move(done)](const QVariant& result)
                          {
                              if (!weak.lock() || !done)
                              {
                                  return;
                              }
                              // A result that is not a map converts to an empty one, which reads
                              // as ran being false.
                              const QVariantMap answer = result.toMap();
                              const bool ran = answer.value(QStringLiteral("ran")).toBool();
                              std::optional<std::string> value;
                              // The defined flag tells a function that returned null or undefined,
                              // passed on as no value, from one that returned an empty string.
                              if (ran && answer.value(QStringLiteral("defined")).toBool())
                              {
                                  value = FromQt(answer.value(QStringLiteral("value")).toString());
                              }
                              done(ran, value);
                          });
}

void QtEngineWebView::SetCookie(const HttpCookie& cookie)
{
    QNetworkCookie ours(QByteArray::fromStdString(cookie.name),
                        QByteArray::fromStdString(cookie.value));
    // A domain with its leading dot covers the hosts below it; one without
    // is the host's own.
    std::string host = cookie.domain;
    // For .example.org the cookie keeps that domain and the origin below uses example.org. For
    // example.org no domain is set, and the cookie takes its host from the origin alone.
    if (!host.empty() && host.front() == '.')
    {
        ours.setDomain(ToQt(host));
        host.erase(0, 1);
    }
    ours.setPath(ToQt(cookie.path.empty() ? std::string("/") : cookie.path));
    // Without an expiration date the cookie is a session cookie.
    if (cookie.expires)
    {
        ours.setExpirationDate(QDateTime::fromSecsSinceEpoch(
            static_cast<qint64>(HttpCookie::Clock::to_time_t(*cookie.expires))));
    }
    ours.setSecure(cookie.secure);
    ours.setHttpOnly(cookie.httpOnly);
    // The scheme follows the secure flag, because a secure cookie is not accepted from an http
    // origin.
    const std::string origin = (cookie.secure ? "https://" : "http://") + host + "/";
    ProfileFor(m_use)->cookieStore()->setCookie(ours, QUrl(ToQt(origin)));
}

void QtEngineWebView::ClearCookies()
{
    // Empties the store of the shared profile, so the other views of the same use lose their
    // cookies too; the other use keeps its own.
    ProfileFor(m_use)->cookieStore()->deleteAllCookies();
}

}  // namespace klplatform
