#include "platform/application/qt/webengine/QtEngineStart.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QOpenGLContext>
#include <QThread>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <unistd.h>

#include <array>
#include <cstdlib>

#include "platform/application/qt/QtConversions.h"
#include "platform/machine/SystemLog.h"

// Qt's own setter of the process's shared GL context (exported by Qt's GUI
// library, declared in none of its public headers), which the engine's
// start uses itself when it is linked in.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace klplatform
{

std::map<std::uint64_t, std::weak_ptr<QtEngineWebView>>& ViewsByNumber()
{
    static std::map<std::uint64_t, std::weak_ptr<QtEngineWebView>> views;
    return views;
}

namespace
{

// Answers the in-process scheme from the view whose number the address
// carries, for a request of that view's page only.
class QtInProcessScheme : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl address = job->requestUrl();
        bool numbered = false;
        const std::uint64_t number = address.path().toULongLong(&numbered);
        const auto found = ViewsByNumber().find(number);
        const auto view =
            numbered && found != ViewsByNumber().end() ? found->second.lock() : nullptr;
        const QUrl original = QUrl::fromEncoded(
            QByteArray::fromPercentEncoding(address.query(QUrl::FullyEncoded).toLatin1()));
        if (!view)
        {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const std::optional<WebResponse> answer = view->AnswerPageResource(
            FromQt(original.toString()), job->requestMethod().toStdString(),
            FromQt(job->initiator().toString()));
        if (!answer || answer->status != 200)
        {
            job->fail(answer ? QWebEngineUrlRequestJob::UrlNotFound
                             : QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(QByteArray(answer->body.data(), static_cast<qsizetype>(answer->body.size())));
        std::string type = answer->HeaderValue("Content-Type");
        job->reply(QByteArray::fromStdString(type.empty() ? "application/octet-stream" : type),
                   body);
    }
};

// A page never reads local files: a request for one (a remote page's
// reference to file: or a page of Qt's own resources) goes nowhere.
class QtLocalFileBlocker : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme();
        if (scheme == QLatin1String("file") || scheme == QLatin1String("qrc"))
        {
            info.block(true);
        }
    }
};

// Gives the engine the GL context it shares its textures through, made
// now, with the first page: the engine takes it for granted where the
// platform has OpenGL (an X server), and a context made with the Qt
// application would cost every windowed run one. Where none can be made
// (offscreen) the engine draws in software without it.
void ShareGlContextWithEngine()
{
    if (QOpenGLContext::globalShareContext() != nullptr)
    {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    if (!context->create())
    {
        delete context;
        return;
    }
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace

// Each use has one profile for the whole run, off the record: its cookies,
// cache and storage stay in memory, and the two uses see none of each
// other's. Made on first use, parented to the application (which the
// desktop view never destroys), so that no page outlives its profile.
QWebEngineProfile* ProfileFor(WebViewUse use)
{
    static std::array<QWebEngineProfile*, 2> profiles = {nullptr, nullptr};
    QWebEngineProfile*& profile = profiles[use == WebViewUse::Embedded ? 0 : 1];
    if (profile != nullptr)
    {
        return profile;
    }
    profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new QtLocalFileBlocker(profile));
    profile->installUrlSchemeHandler(kInternalScheme, new QtInProcessScheme(profile));
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    // No page of these windows asks for a download.
    QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download)
                     {
                         WriteSystemLogInfo("An embedded web page's download was refused: " +
                                            FromQt(download->url().toString()));
                         download->cancel();
                     });
    return profile;
}

void StartWebEngine(QtWebEngine& engine)
{
    // The in-process scheme is known to the engine from its start. Secure:
    // a page over https may take its answers as well.
    QWebEngineUrlScheme scheme(kInternalScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    ShareGlContextWithEngine();
    if (::geteuid() == 0 && std::getenv("QTWEBENGINE_DISABLE_SANDBOX") == nullptr)
    {
        // The engine's sandbox refuses to start for root; without it the
        // pages' processes run with the program's rights.
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        WriteSystemLogInfo(
            "The web engine's sandbox is off: it cannot start in a process run as root");
    }
    engine.make = [](WebViewUse use) -> std::shared_ptr<WebView>
    {
        // Qt's widgets exist on its GUI thread only.
        if (QCoreApplication::instance() == nullptr ||
            QThread::currentThread() != QCoreApplication::instance()->thread())
        {
            return nullptr;
        }
        return QtEngineWebView::Create(use);
    };
    engine.widgetOf = [](const std::shared_ptr<WebView>& view) -> QWidget*
    {
        const auto ours = std::dynamic_pointer_cast<QtEngineWebView>(view);
        return ours ? ours->Widget() : nullptr;
    };
}

}  // namespace klplatform

// The module's entry (the window module loads it with dlopen and looks it
// up by name): a C name, so that no C++ mangling has to agree between the
// two.
extern "C" __attribute__((visibility("default"))) void kl_start_web_engine(
    klplatform::QtWebEngine* engine)
{
    klplatform::StartWebEngine(*engine);
}
