// The lines a user types to act on the headless windows (standard input):
// any line either acts on the one shown window (a button, its close button,
// a click, its text field, printing it, a snapshot, raw mouse or key input)
// or is refused with a reason. Only a "click" line that was accepted may
// reach the click handler, once; only an accepted "mouse" or "wheel" line
// the pointer handler and an accepted "key" line the key handler, once, with
// a button of the mask and a wheel delta of 16 bits; only an accepted
// "status-item" line the status item's menu action, once, with an entry of
// its menu; only an accepted "choose" line an enabled entry of the window's
// menus, once; only an accepted "page" line the page-request handler, once,
// with a method and a path; only an accepted "select" line the select
// handler, with a non-empty table and row; only an "open" line the open
// handler, once, with a non-empty table and row; the keyboard focus is
// always a view of the window, and an accepted "focus" line leaves it on
// one. The window is listed in the Windows menu that ends its menu bar, so
// "choose" lines reach that too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/OnScreenWindows.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"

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
        klplatform::AddToWindowsMenu(shown);
        return shown;
    }();
    // Views the focus walks: a field and a button, linked in a loop.
    static const auto keyViews = []
    {
        auto field = std::make_shared<klplatform::EditableFieldView>("Partner");
        auto go = std::make_shared<klplatform::ButtonView>("Go");
        go->SetFrame({300, 300, 40, 20});
        window->GetContentView()->AddSubview(field);
        window->GetContentView()->AddSubview(go);
        window->RecalculateKeyViewLoop();
        return std::vector<std::shared_ptr<klplatform::HeadlessView>>{field, go};
    }();
    static const auto statusItem = []
    {
        auto item = klplatform::StatusItem::Create();
        item->SetMenu(std::make_shared<klplatform::HeadlessMenu>(
            klplatform::HeadlessMenu{"Status", {"About", "Quit Fuzz"}}));
        item->SetEnabled(true);
        return item;
    }();
    int chosen = 0;
    statusItem->SetMenuAction(
        [&chosen](const std::string& entry)
        {
            ++chosen;
            Require(entry == "About" || entry == "Quit Fuzz");
        });
    int menuChosen = 0;
    {
        klplatform::WindowMenuEntry monitors;
        monitors.title = "Monitors";
        monitors.hasSubmenu = true;
        monitors.buildSubmenu = [&menuChosen]
        {
            klplatform::WindowMenuEntry one;
            one.title = "Monitor 1";
            one.action = [&menuChosen] { ++menuChosen; };
            return std::vector<klplatform::WindowMenuEntry>{one};
        };
        klplatform::WindowMenuEntry refresh;
        refresh.title = "Refresh";
        refresh.enabled = false;
        refresh.action = [&menuChosen] { menuChosen += 100; };
        klplatform::WindowMenuEntry automatic;
        automatic.title = "Auto";
        automatic.action = [&menuChosen] { ++menuChosen; };
        window->SetMenus({{"View", {automatic, monitors, refresh}}});
    }
    int clicks = 0;
    window->SetClickHandler([&clicks](double, double) { ++clicks; });
    int pointers = 0;
    int keys = 0;
    window->SetPointerInputHandler(
        [&pointers](const klplatform::PointerInput& input)
        {
            ++pointers;
            Require(input.button == 0 || input.button == klplatform::PointerInput::kLeftButton ||
                    input.button == klplatform::PointerInput::kRightButton ||
                    input.button == klplatform::PointerInput::kMiddleButton);
            Require(input.wheelDelta >= -32768 && input.wheelDelta <= 32767);
            return true;
        });
    window->SetKeyInputHandler(
        [&keys](const klplatform::KeyInput& input)
        {
            ++keys;
            Require(!input.characters.empty() || input.keyCode != 0);
            return true;
        });
    int selections = 0;
    window->SetSelectHandler(
        [&selections](const std::string& table, const std::string& row, bool)
        {
            ++selections;
            Require(!table.empty() && !row.empty() && table.find(' ') == std::string::npos);
            return table == "Remote";
        });
    int opened = 0;
    window->SetOpenHandler(
        [&opened](const std::string& table, const std::string& row)
        {
            ++opened;
            Require(!table.empty() && !row.empty() && table.find(' ') == std::string::npos);
            return table == "Remote";
        });
    int pageRequests = 0;
    window->SetPageRequestHandler(
        [&pageRequests](const std::string& method, const std::string& path, const std::string&)
        {
            ++pageRequests;
            Require((method == "GET" || method == "POST") && !path.empty() &&
                    path.find(' ') == std::string::npos);
            return true;
        });
    const std::string line(reinterpret_cast<const char*>(data), size);
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    const bool handled = answer.acted;
    Require(handled == answer.refusal.empty());
    Require(clicks <= 1);
    Require(clicks == 0 || (handled && line.compare(0, 6, "click ") == 0));
    Require(pointers <= 1 && keys <= 1 && pointers + keys + clicks <= 1);
    Require(pointers == 0 ||
            (handled && (line.compare(0, 6, "mouse ") == 0 || line.compare(0, 6, "wheel ") == 0)));
    Require(keys == 0 || (handled && line.compare(0, 4, "key ") == 0));
    Require(chosen <= 1 && pointers + keys + clicks + chosen <= 1);
    Require(chosen == 0 || (handled && line.compare(0, 12, "status-item ") == 0));
    Require(menuChosen <= 1 && pointers + keys + clicks + chosen + menuChosen <= 1);
    Require(menuChosen == 0 || (handled && line.compare(0, 7, "choose ") == 0));
    Require(selections == 0 || line.compare(0, 7, "select ") == 0);
    Require(!handled || line.compare(0, 7, "select ") != 0 || selections >= 1);
    window->SetSelectHandler(nullptr);
    Require(opened == 0 || line.compare(0, 5, "open ") == 0);
    Require(!handled || line.compare(0, 5, "open ") != 0 || opened >= 1);
    window->SetOpenHandler(nullptr);
    Require(pageRequests <= 1 &&
            (pageRequests == 0 || (handled && line.compare(0, 5, "page ") == 0)));
    Require(window->IsVisible());
    const auto focus = window->GetFirstResponder();
    Require(!focus || focus == keyViews[0] || focus == keyViews[1]);
    Require(!handled || line.compare(0, 6, "focus ") != 0 || focus);
    window->SetPageRequestHandler(nullptr);
    window->SetClickHandler(nullptr);
    window->SetPointerInputHandler(nullptr);
    window->SetKeyInputHandler(nullptr);
    statusItem->SetMenuAction(nullptr);
    window->SetMenus({});
    // Other applications' windows a line put on the screen do not pile up
    // from one input to the next.
    klplatform::ClearForeignWindows();
    return 0;
}
