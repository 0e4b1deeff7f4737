// Draws the open and the save panel through the desktop view while each
// waits for its answer, as a person sees them: the open panel choosing
// files to share in FOLDER, the save panel proposing a name there. Each is
// grabbed as the desktop draws it (the "grab" line: the PNG and its report
// beside it), its printed lines go to standard output, and each run is
// then answered through the verbs ("press Open Cancel", "set Save Path …",
// "press Save OK"). Runs where Qt finds a display, or offscreen
// (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_file_panel_windows FOLDER OPEN.png SAVE.png
// Exits 0 when both pictures were written and both runs answered as
// asked, 1 otherwise, 2 on wrong arguments.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/FilePanelWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/panels/SavePanel.h"

namespace
{

constexpr auto kPatience = std::chrono::seconds(20);
constexpr auto kPoll = std::chrono::milliseconds(50);

bool Run(const std::string& line)
{
    const klplatform::WindowCommandAnswer answer = klplatform::HandleWindowCommandLine(line);
    if (!answer)
    {
        std::fprintf(stderr, "%s: %s\n", line.c_str(), answer.refusal.c_str());
    }
    return static_cast<bool>(answer);
}

std::shared_ptr<klplatform::HeadlessWindow> ShownPanel()
{
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        if (window->IsVisible() && klplatform::FindFilePanel(window->GetNumber()))
        {
            return window;
        }
    }
    return nullptr;
}

// While a run waits: once its window is up, prints and grabs it, then
// answers with `answer` (lines of the verbs). Gives up after the patience.
void GrabWhenShown(klplatform::MainLoop& loop, const std::string& picture,
                   std::vector<std::string> answer, bool& grabbed)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&loop, &grabbed, picture, answer, deadline, poll]
    {
        const auto window = ShownPanel();
        // The desktop view draws on a later turn than the show; the grab
        // refuses a window it has not drawn yet.
        if (window && Run("grab " + std::to_string(window->GetNumber()) + " " + picture))
        {
            window->Print();
            grabbed = true;
            for (const auto& line : answer)
            {
                Run(line);
            }
            *poll = nullptr;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "the panel did not show in time\n");
            if (window)
            {
                window->PerformClose();
            }
            *poll = nullptr;
            return;
        }
        loop.PostDelayed(kPoll, *poll);
    };
    loop.PostDelayed(kPoll, *poll);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s FOLDER OPEN.png SAVE.png\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string openPicture = argv[2];
    const std::string savePicture = argv[3];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    int status = 1;
    loop.Post(
        [&]
        {
            bool openGrabbed = false;
            bool saveGrabbed = false;
            klplatform::OpenPanel::Options open;
            open.allowsMultipleSelection = true;
            open.directory = folder;
            open.prompt = L"Share";
            GrabWhenShown(loop, openPicture, {"press Open Cancel"}, openGrabbed);
            std::vector<std::string> chosen;
            const int opened = klplatform::OpenPanel::Shared().RunModal(open, chosen);

            klplatform::SavePanel::Options save;
            save.directory = folder;
            save.fileName = "Meeting notes.txt";
            GrabWhenShown(loop, savePicture, {"set Save Path Saved notes.txt", "press Save OK"},
                          saveGrabbed);
            std::string saved;
            const int savedResult = klplatform::SavePanel::Shared().RunModal(save, saved);
            std::printf("open: %d, save: %d %s\n", opened, savedResult, saved.c_str());
            const bool answered = opened == klplatform::OpenPanel::kCancel &&
                                  savedResult == klplatform::SavePanel::kOK &&
                                  saved == folder + "/Saved notes.txt";
            status = openGrabbed && saveGrabbed && answered ? 0 : 1;
            loop.Stop(status);
        });
    loop.Run();
    klplatform::StopDesktopView();
    return status;
}
