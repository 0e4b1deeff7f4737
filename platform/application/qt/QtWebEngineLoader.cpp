#include "platform/application/qt/QtWebEngineLoader.h"

#include <QCoreApplication>
#include <QThread>

#include <dlfcn.h>

#include <optional>
#include <string>

#include "platform/files/ProgramFolders.h"
#include "platform/machine/SystemLog.h"

namespace klplatform
{
namespace
{

// The engine in use, once started. Main thread.
std::optional<QtWebEngine> g_engine;

#if KL_WEB_ENGINE
bool g_loadTried = false;

bool OnGuiThread()
{
    return QCoreApplication::instance() != nullptr &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Loads the engine's module and starts the engine in it. The module stays
// loaded to the end of the process, as the engine's objects do.
void LoadWebEngine()
{
    const std::string folder = RunningProgramFolders().modules;
    const std::string path = folder + "/" + KL_WEB_ENGINE_MODULE_FILE;
    if (folder.empty())
    {
        WriteSystemLog(
            "The web pages stay without their browser engine: the folder of the "
            "running program is unknown");
        return;
    }
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        const char* error = ::dlerror();
        WriteSystemLog("The web pages stay without their browser engine: " +
                       std::string(error != nullptr ? error : path + ": dlopen failed"));
        return;
    }
    const auto start = reinterpret_cast<QtWebEngineStart>(::dlsym(module, "kl_start_web_engine"));
    if (start == nullptr)
    {
        WriteSystemLog("The web pages stay without their browser engine: " + path +
                       " has no entry of the engine");
        return;
    }
    QtWebEngine engine;
    start(&engine);
    g_engine = std::move(engine);
}
#endif

}  // namespace

void StartWebViews()
{
#if KL_WEB_ENGINE
    SetWebViewMaker(
        [](WebViewUse use) -> std::shared_ptr<WebView>
        {
            // Qt's widgets exist on its GUI thread only.
            if (!OnGuiThread())
            {
                return nullptr;
            }
            if (!g_engine && !g_loadTried)
            {
                g_loadTried = true;
                LoadWebEngine();
            }
            return g_engine ? g_engine->make(use) : nullptr;
        });
#endif
}

void StopWebViews()
{
    SetWebViewMaker({});
}

void UseWebEngine(QtWebEngine engine)
{
    g_engine = std::move(engine);
}

QWidget* WebPageWidget(const std::shared_ptr<WebView>& view)
{
    return g_engine && view ? g_engine->widgetOf(view) : nullptr;
}

}  // namespace klplatform
