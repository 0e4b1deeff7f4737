#pragma once

#include <functional>
#include <memory>

#include "platform/application/webview/WebView.h"

class QWidget;

namespace klplatform
{

// The browser engine (Qt WebEngine) lies in a module of its own beside the
// window module: linked in, its library would make a GL context and start
// its machinery in every windowed run at the Qt application's start, also
// in one that never shows a page. The window module loads it when the
// first web view is asked for.

// What the engine hands the desktop view when it starts: its maker of web
// views (nothing off Qt's GUI thread), and the widget that shows the page
// of one of its views (nullptr for any other view).
struct QtWebEngine
{
    WebViewMaker make;
    std::function<QWidget*(const std::shared_ptr<WebView>&)> widgetOf;
};

// The engine module's entry, by its C name "kl_start_web_engine": starts
// the engine in a process whose Qt application exists, and fills `engine`.
using QtWebEngineStart = void (*)(QtWebEngine* engine);

// While the desktop view runs, the web views the windows make are the
// engine's: the first one asked for loads the engine's module (beside the
// window module) and starts the engine. Where the module is missing or does
// not load, the system log says why, once, and the views stay headless.
// Main thread.
void StartWebViews();
void StopWebViews();

// An engine already in the process (linked in) instead of its module.
void UseWebEngine(QtWebEngine engine);

// The widget that shows `view`'s page; nullptr where no engine draws it.
QWidget* WebPageWidget(const std::shared_ptr<WebView>& view);

}  // namespace klplatform
