// The lines a user types to act on the headless windows (standard input):
// any line either acts on the one shown window (a button, its close button,
// a click, its text field, printing it or a snapshot) or is refused with a
// reason. Only a "click" line that was accepted may reach the click handler,
// once.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/OnScreenWindows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    static const auto window = []
    {
        auto shown = klplatform::HeadlessWindow::Create("Fuzz window");
        shown->SetButtons({{"OK", "\r", true, [] {}}});
        shown->SetCloseHandler([] {});
        shown->AddTextField("Field", [](const std::string&) {});
        shown->SetSnapshotHandler([](const std::string&) { return true; });
        shown->Show();
        return shown;
    }();
    int clicks = 0;
    window->SetClickHandler([&clicks](double, double) { ++clicks; });
    const std::string line(reinterpret_cast<const char*>(data), size);
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    const bool handled = answer.acted;
    Require(handled == answer.refusal.empty());
    Require(clicks <= 1);
    Require(clicks == 0 || (handled && line.compare(0, 6, "click ") == 0));
    Require(window->IsVisible());
    window->SetClickHandler(nullptr);
    // Other applications' windows a line put on the screen do not pile up
    // from one input to the next.
    klplatform::ClearForeignWindows();
    return 0;
}
