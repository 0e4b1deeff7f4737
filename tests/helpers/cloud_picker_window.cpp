// Opens the cloud-storage picker as the file-share widget does, through the
// desktop view and its browser engine: the picker's page comes from the
// service at KL_CLOUDSTORAGE_PICKER_URL (over TLS; the service's authority
// must be in the certificate store under HOME), asks for the stored
// authentications and picks files through its web channel. Once the page
// has picked, the window is grabbed as the desktop draws it (the "grab"
// line: the PNG and its report beside it). Runs where Qt finds a display,
// or offscreen (QT_QPA_PLATFORM=offscreen); the settings live under KL_HOME.
//
// Built with KL_ENGINE_FROM_MODULE, it takes the engine as the program does:
// the window module's web views load the engine's module from beside this
// helper with the first view. It then checks that no library of the engine
// is mapped before that view, and prints "[engine] loaded with the first
// web view" once one is.
//
// Usage: kl_cloud_picker_window WINDOW.png
// Prints "[files selected] <text>" for each pick, then the window's lines;
// exits 0 when the picture was written, 1 when the page did not pick in
// time, 2 on wrong arguments, 3 when the helper has not ended after
// kPatienceSeconds (it says on standard error what it was doing then).

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "core/text/TextConversion.h"
#include "gui/webview/CloudStorageWebView.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#if !KL_ENGINE_FROM_MODULE
#include "platform/application/qt/webengine/QtEngineWebView.h"
#endif
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/helpers/WindowShot.h"

namespace
{
// Whether a library of the browser engine is mapped in this process.
bool EngineMapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
    {
        if (line.find("libQt6WebEngine") != std::string::npos)
        {
            return true;
        }
    }
    return false;
}

// The longest a run may take, start and exit included: a run that hangs
// (in the toolkit, the engine or the process's end) ends with status 3 and
// says where it was, before the test's own limit takes it without a word.
constexpr unsigned kPatienceSeconds = 60;

// What the helper is doing, for the message of a run that does not end.
// Written on the main thread, read by the alarm's handler.
const char* volatile g_phase = "starting";

void SetPhase(const char* phase)
{
    g_phase = phase;
}

// Async-signal-safe: write and _exit only.
extern "C" void OnPatienceEnded(int)
{
    const char* const start = "kl_cloud_picker_window: no end in time while ";
    const char* const phase = g_phase;
    (void)!::write(STDERR_FILENO, start, std::strlen(start));
    (void)!::write(STDERR_FILENO, phase, std::strlen(phase));
    (void)!::write(STDERR_FILENO, "\n", 1);
    ::_exit(3);
}

// What the service's test page lists: one account of each of two providers.
const wchar_t* const kAuthentications =
    LR"({"oauthData":[{"provider":"drive","accessToken":"a1","refreshToken":"r1"},)"
    LR"({"provider":"box","accessToken":"a2","refreshToken":"r2"}]})";
}  // namespace

int main(int argc, char** argv)
{
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s WINDOW.png\n", argv[0]);
        return 2;
    }
    const std::string picturePath = argv[1];
    std::signal(SIGALRM, OnPatienceEnded);
    ::alarm(kPatienceSeconds);
    SetPhase("starting the desktop view");
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
#if KL_ENGINE_FROM_MODULE
    if (EngineMapped())
    {
        std::fprintf(stderr, "the browser engine is mapped before any web view\n");
        return 1;
    }
#else
    // The engine linked in, started as the window module starts it.
    klplatform::QtWebEngine engine;
    klplatform::StartWebEngine(engine);
    klplatform::UseWebEngine(engine);
#endif
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::shared_ptr<klgui::CloudStorage::CloudStorageWebView> picker;
    bool picked = false;
    bool headless = false;
    SetPhase("opening the picker and waiting for its page");
    loop.Post(
        [&]
        {
            picker = klgui::CloudStorage::CloudStorageWebView::CreateCloudFilePickerWindow();
            picker->Open(
                kAuthentications, L"drive", [](const std::wstring&) {},
                [&picked](const std::wstring& files)
                {
                    std::printf("[files selected] %s\n", klhelper::WStringToUtf8(files).c_str());
                    std::fflush(stdout);
                    picked = true;
                });
            picker->Show();
            if (EngineMapped())
            {
                std::printf("[engine] loaded with the first web view\n");
                std::fflush(stdout);
            }
            else
            {
                // The headless view runs no script: nothing will pick.
                headless = true;
            }
        });
    std::shared_ptr<klplatform::HeadlessWindow> window;
    // A few turns after the pick, for the page to draw what it shows.
    int turnsAfterPick = 0;
    const int status = kltest::GrabWhenReady(
        loop,
        [&]
        {
            const auto controller = picker ? picker->GetWindowController() : nullptr;
            window = controller ? controller->GetWindow() : nullptr;
            return (picked || headless) && window && window->IsVisible() && ++turnsAfterPick > 10;
        },
        [&]
        {
            window->Print();
            if (headless)
            {
                std::fprintf(stderr, "the picker's page did not pick a file: no browser engine\n");
                return false;
            }
            return kltest::RunWindowCommand("grab " + std::to_string(window->GetNumber()) + " " +
                                            picturePath);
        },
        [&]
        {
            if (window)
            {
                window->Print();
            }
            return std::string("the picker's page did not pick a file");
        });
    SetPhase("closing the picker");
    if (picker)
    {
        picker->Close();
    }
    window = nullptr;
    picker = nullptr;
    // The close and the picker's release run on the loop's next turns.
    loop.Post([&loop] { loop.Post([&loop] { loop.Stop(0); }); });
    loop.Run();
    SetPhase("stopping the desktop view");
    klplatform::StopDesktopView();
    // What is left (the toolkit's and the engine's ends, the leak check)
    // runs after main.
    SetPhase("ending the process");
    return status;
}
