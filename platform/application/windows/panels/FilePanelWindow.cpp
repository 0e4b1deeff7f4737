#include "platform/application/windows/panels/FilePanelWindow.h"

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{
// Named, not anonymous: the layer's unity batches share one scope.
namespace filepanelwindow
{

constexpr const char* kPathField = "Path";
constexpr const char* kNoticeLabel = "Notice";

// One waiting run: its window and what the user chose so far. Its state is
// touched on the loop's thread (verbs, the desktop view, the run itself);
// the answer is read by the run's RunUntil on that thread too.
struct PanelRun
{
    FilePanelSetup setup;
    std::shared_ptr<HeadlessWindow> window;
    std::mutex mutex;
    std::vector<std::string> added;
    // The existing file whose replacement the save panel asked to confirm.
    std::string replacing;
    std::optional<FilePanelResult> result;
    std::vector<std::string> chosen;
};

struct PanelRunRegistry
{
    std::mutex mutex;
    std::map<std::int64_t, std::weak_ptr<PanelRun>> runs;
};

PanelRunRegistry& Runs()
{
    static PanelRunRegistry registry;
    return registry;
}

// One run of any panel at a time: the system's panels are shared, and a
// second run started from inside the first's wait would stack modal loops.
std::atomic<bool> g_panelUp{false};

std::shared_ptr<PanelRun> FindRun(std::int64_t windowNumber)
{
    PanelRunRegistry& registry = Runs();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.runs.find(windowNumber);
    return found != registry.runs.end() ? found->second.lock() : nullptr;
}

enum class Entry
{
    kMissing,
    kFolder,
    kOther,
};

Entry EntryAt(const std::string& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
    {
        return Entry::kMissing;
    }
    return S_ISDIR(status.st_mode) ? Entry::kFolder : Entry::kOther;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// The path the user means: as typed when absolute, else inside the folder
// the panel started in. Empty, with the reason, when there is none.
std::string Resolved(const FilePanelSetup& setup, const std::string& typed, std::string& why)
{
    if (typed.empty())
    {
        why = "no path given";
        return {};
    }
    if (typed.front() == '/')
    {
        return typed;
    }
    if (setup.directory.empty() || setup.directory.front() != '/')
    {
        why = Quoted(typed) + " is no absolute path";
        return {};
    }
    const bool endsInSlash = setup.directory.back() == '/';
    return setup.directory + (endsInSlash ? "" : "/") + typed;
}

// Whether the open panel may answer `path`; the reason when not.
bool OpenPanelTakes(const FilePanelSetup& setup, const std::string& path, std::string& why)
{
    switch (EntryAt(path))
    {
        case Entry::kMissing:
            why = Quoted(path) + ": no such file or folder";
            return false;
        case Entry::kFolder:
            if (!setup.canChooseDirectories)
            {
                why = Quoted(path) + " is a folder; choose a file";
                return false;
            }
            return true;
        case Entry::kOther:
            if (!setup.canChooseFiles)
            {
                why = Quoted(path) + " is no folder";
                return false;
            }
            return true;
    }
    return false;
}

// Whether the save panel may answer `path`; the reason when not. An
// existing file is taken once its replacement was asked about for it.
bool SavePanelTakes(PanelRun& run, const std::string& path, std::string& why)
{
    const std::size_t slash = path.rfind('/');
    if (slash + 1 == path.size())
    {
        why = Quoted(path) + " names no file";
        return false;
    }
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (EntryAt(folder) != Entry::kFolder)
    {
        why = Quoted(folder) + ": no such folder";
        return false;
    }
    switch (EntryAt(path))
    {
        case Entry::kMissing:
            return true;
        case Entry::kFolder:
            why = Quoted(path) + " is a folder";
            return false;
        case Entry::kOther:
            break;
    }
    std::lock_guard<std::mutex> lock(run.mutex);
    if (run.replacing == path)
    {
        return true;
    }
    run.replacing = path;
    why = Quoted(path) + " exists; OK again replaces it";
    return false;
}

bool Takes(PanelRun& run, const std::string& path, std::string& why)
{
    return run.setup.kind == FilePanelSetup::Kind::kSave ? SavePanelTakes(run, path, why)
                                                         : OpenPanelTakes(run.setup, path, why);
}

void ShowNotice(PanelRun& run, const std::string& notice)
{
    if (notice.empty())
    {
        run.window->RemoveLabel(kNoticeLabel);
    }
    else
    {
        run.window->SetLabel(kNoticeLabel, notice);
    }
}

void Finish(PanelRun& run, FilePanelResult result, std::vector<std::string> chosen)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    if (!run.result)
    {
        run.result = result;
        run.chosen = std::move(chosen);
    }
}

// The paths checked one by one; the run ends with them when all are taken,
// else the notice names the first refused.
bool Accept(PanelRun& run, const std::vector<std::string>& typed)
{
    std::vector<std::string> chosen;
    for (const auto& each : typed)
    {
        std::string why;
        const std::string path = Resolved(run.setup, each, why);
        if (path.empty() || !Takes(run, path, why))
        {
            ShowNotice(run, why);
            return false;
        }
        chosen.push_back(path);
    }
    if (chosen.empty())
    {
        ShowNotice(run, "nothing chosen");
        return false;
    }
    if (chosen.size() > 1 && !run.setup.allowsMultipleSelection)
    {
        ShowNotice(run, "choose one only");
        return false;
    }
    ShowNotice(run, "");
    Finish(run, FilePanelResult::kOK, std::move(chosen));
    return true;
}

std::vector<std::string> AddedPaths(PanelRun& run)
{
    std::lock_guard<std::mutex> lock(run.mutex);
    return run.added;
}

// OK: the rows added so far, then the field's path when it holds one.
void PressOK(PanelRun& run)
{
    std::vector<std::string> typed = AddedPaths(run);
    const std::string field = run.window->GetLabel(kPathField).value_or("");
    if (!field.empty() || typed.empty())
    {
        typed.push_back(field);
    }
    Accept(run, typed);
}

// Add: the field's path becomes one more chosen row, checked now so that
// the user learns at once what is wrong with it.
void PressAdd(PanelRun& run)
{
    std::string why;
    const std::string typed = run.window->GetLabel(kPathField).value_or("");
    const std::string path = Resolved(run.setup, typed, why);
    if (path.empty() || !Takes(run, path, why))
    {
        ShowNotice(run, why);
        return;
    }
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.added.push_back(path);
        count = run.added.size();
    }
    run.window->SetLabel("Chosen " + std::to_string(count), path);
    run.window->EditTextField(kPathField, "");
    ShowNotice(run, "");
}

std::string ChoiceText(const FilePanelSetup& setup)
{
    const bool several = setup.allowsMultipleSelection;
    if (setup.canChooseFiles && setup.canChooseDirectories)
    {
        return several ? "files or folders" : "a file or folder";
    }
    if (setup.canChooseDirectories)
    {
        return several ? "folders" : "a folder";
    }
    return several ? "files" : "a file";
}

std::shared_ptr<HeadlessWindow> MakeWindow(const std::shared_ptr<PanelRun>& run)
{
    const FilePanelSetup& setup = run->setup;
    const bool save = setup.kind == FilePanelSetup::Kind::kSave;
    auto window = HeadlessWindow::Create(save ? "Save" : "Open");
    if (!save)
    {
        window->SetLabel("Choose", ChoiceText(setup));
    }
    window->SetLabel("Folder", setup.directory.empty() ? "(home)" : setup.directory);
    if (!setup.prompt.empty())
    {
        window->SetLabel("Prompt", setup.prompt);
    }
    window->AddTextField(kPathField, [](const std::string&) {});
    if (save && !setup.fileName.empty())
    {
        window->EditTextField(kPathField, setup.fileName);
    }
    // The buttons hold the run weakly: the window outlives it in the
    // registry of windows until its last owner lets go.
    const std::weak_ptr<PanelRun> weak = run;
    const auto act = [weak](void (*step)(PanelRun&))
    {
        return [weak, step]
        {
            if (const auto held = weak.lock())
            {
                step(*held);
            }
        };
    };
    const auto cancel = [](PanelRun& held) { Finish(held, FilePanelResult::kCancel, {}); };
    std::vector<HeadlessWindow::Button> buttons;
    if (setup.allowsMultipleSelection && !save)
    {
        buttons.push_back({"Add", "", true, act(PressAdd)});
    }
    buttons.push_back({"Cancel", "\x1b", true, act(cancel)});
    buttons.push_back({"OK", "\r", true, act(PressOK)});
    window->SetButtons(std::move(buttons));
    window->SetCloseHandler(act(cancel));
    window->SetFrame({0, 0, 520, 360});
    window->Center();
    return window;
}

}  // namespace filepanelwindow

FilePanelResult RunFilePanelWindow(const FilePanelSetup& setup, MainLoop& loop,
                                   std::vector<std::string>& chosen)
{
    using namespace filepanelwindow;
    chosen.clear();
    if (!loop.IsRunning() || !loop.IsLoopThread() || g_panelUp.exchange(true))
    {
        return FilePanelResult::kNobody;
    }
    auto run = std::make_shared<PanelRun>();
    run->setup = setup;
    run->window = MakeWindow(run);
    const std::int64_t number = run->window->GetNumber();
    {
        PanelRunRegistry& registry = Runs();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.runs[number] = run;
    }
    run->window->Show();
    const bool answered = loop.RunUntil(
        [&run]
        {
            std::lock_guard<std::mutex> lock(run->mutex);
            return run->result.has_value();
        });
    {
        PanelRunRegistry& registry = Runs();
        std::lock_guard<std::mutex> lock(registry.mutex);
        registry.runs.erase(number);
    }
    run->window->Hide();
    g_panelUp = false;
    if (!answered)
    {
        return FilePanelResult::kNobody;
    }
    std::lock_guard<std::mutex> lock(run->mutex);
    chosen = std::move(run->chosen);
    return *run->result;
}

std::optional<FilePanelSetup> FindFilePanel(std::int64_t windowNumber)
{
    using namespace filepanelwindow;
    const auto run = FindRun(windowNumber);
    if (!run)
    {
        return std::nullopt;
    }
    return run->setup;
}

bool AnswerFilePanel(std::int64_t windowNumber,
                     const std::optional<std::vector<std::string>>& paths)
{
    using namespace filepanelwindow;
    const auto run = FindRun(windowNumber);
    if (!run)
    {
        return false;
    }
    if (!paths)
    {
        Finish(*run, FilePanelResult::kCancel, {});
        return true;
    }
    return Accept(*run, *paths);
}

}  // namespace klplatform
