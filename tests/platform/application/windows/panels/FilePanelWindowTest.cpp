/*
 * Runs the shared open and save panels on a real main loop and answers them with typed window
 * commands or a direct answer, then checks the result, the chosen paths and the printed window.
 * The fixture posts two tasks: the first blocks in RunModal, and the second runs inside that wait
 * and acts as the user. After each command it records the answer, the panel's notice and its
 * printed lines, which the tests read once the loop has stopped. The panels are shared by the
 * whole process, so the fixture gives them its own loop on entry and takes it away on exit.
 */
#include "platform/application/windows/panels/FilePanelWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "tests/support/TempDir.h"

namespace klplatform
{
// Named, not anonymous: the test binary's unity batches share one scope.
namespace filepaneltest
{

// Keeps what each window printed last, as the printer shows it.
class PrintedPanels final : public WindowView
{
public:
    void WindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                       const PrintedWindow& printed) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The window's number is the key, so a change without a window has nowhere to be kept and
        // is passed over.
        if (window)
        {
            last[window->GetNumber()] = printed;
        }
    }
    void WindowClosed(std::int64_t number, const std::string&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed.push_back(number);
    }
    void StatusItemChanged(const std::shared_ptr<StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    // The printed lines of that window, "name: value" each.
    std::vector<std::string> Lines(std::int64_t number)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> lines;
        // Indexing the map adds an empty entry for a number that never printed, so such a window
        // yields no lines instead of failing.
        for (const auto& [name, value] : last[number].lines)
        {
            lines.push_back(name + ": " + value);
        }
        return lines;
    }

    std::mutex mutex;
    std::map<std::int64_t, PrintedWindow> last;
    std::vector<std::int64_t> closed;
};

// A main loop of the test's own that the panels wait in: `user` runs inside
// the panel's wait (posted behind the run), as a person acting in it would.
class FilePanelWindowTest : public ::testing::Test
{
protected:
    FilePanelWindowTest()
    {
        AddWindowView(printed);
        SetWindowPrinting(false);
        // The panels outlive each test. An answer still queued from an earlier one would end the
        // next run before its window is shown.
        OpenPanel::Shared().ClearAnswers();
        SavePanel::Shared().ClearAnswers();
        OpenPanel::Shared().SetModalLoop(loop.get());
        SavePanel::Shared().SetModalLoop(loop.get());
        // The temporary stream closes at the end of the statement, so the file is on disk with its
        // content before any panel looks for it.
        std::ofstream(folder.File("a.txt")) << "a";
        std::ofstream(folder.File("b.txt")) << "b";
        ::mkdir(folder.File("sub").c_str(), 0700);
    }
    ~FilePanelWindowTest() override
    {
        // The panels hold a bare pointer to the loop. This body runs before the members are
        // destroyed, so the pointer is cleared while the loop still exists.
        OpenPanel::Shared().SetModalLoop(nullptr);
        SavePanel::Shared().SetModalLoop(nullptr);
        SetWindowPrinting(true);
        RemoveWindowView(printed);
    }

    // Runs `run` on the loop with `user` acting while it waits.
    void RunWithUser(const std::function<void()>& run, const std::function<void()>& user)
    {
        // The order of the two posts matters. The run goes first and blocks in the panel's wait,
        // where the loop reaches `user`. Posted the other way round, the user would act before
        // there was a panel, and the panel would then wait with nobody left to answer it.
        loop->Post(
            [&]
            {
                run();
                // Reached only when the panel has its answer, so Run below returns after `run` is
                // complete. A `user` that leaves the panel open keeps the loop running for good.
                loop->Stop(0);
            });
        loop->Post(user);
        loop->Run();
    }

    int Open(const OpenPanel::Options& options, const std::vector<std::string>& lines,
             std::vector<std::string>& chosen)
    {
        // 99 is what comes back if the run never gets to assign the panel's answer.
        int result = 99;
        RunWithUser([&] { result = OpenPanel::Shared().RunModal(options, chosen); },
                    [&] { Act(lines); });
        return result;
    }

    int Save(const SavePanel::Options& options, const std::vector<std::string>& lines,
             std::string& chosen)
    {
        int result = 99;
        RunWithUser([&] { result = SavePanel::Shared().RunModal(options, chosen); },
                    [&] { Act(lines); });
        return result;
    }

    // Each line acts as the user; the answers of the lines are kept.
    void Act(const std::vector<std::string>& lines)
    {
        for (const auto& line : lines)
        {
            const WindowCommandAnswer answer = HandleWindowCommandLine(line);
            // An entry is either "acted" or the text of the refusal, so comparing the list also
            // shows why a line was not taken.
            answers.push_back(answer.acted ? "acted" : answer.refusal);
            // Looked up afresh for each line. While the panel is shown, notices[i] belongs to
            // lines[i]; with no panel, nothing is added and shownLines keeps what was last seen.
            if (const auto window = Panel())
            {
                // A panel without a Notice label counts as one with an empty notice, so "" means
                // that nothing was objected to.
                notices.push_back(window->GetLabel("Notice").value_or(""));
                shownLines = printed->Lines(window->GetNumber());
            }
        }
    }

    // The shown panel window, if any.
    static std::shared_ptr<HeadlessWindow> Panel()
    {
        for (const auto& window : HeadlessWindow::All())
        {
            // Both conditions are needed: other windows may be listed, and only those
            // FindFilePanel knows by their number are file panels.
            if (window->IsVisible() && FindFilePanel(window->GetNumber()))
            {
                return window;
            }
        }
        return nullptr;
    }

    // Made before the constructor's body runs, which already hands the loop to the panels and
    // registers the view.
    std::unique_ptr<MainLoop> loop = MainLoop::Create();
    std::shared_ptr<PrintedPanels> printed = std::make_shared<PrintedPanels>();
    kltest::TempDir folder;
    std::vector<std::string> answers;
    std::vector<std::string> notices;
    std::vector<std::string> shownLines;
};

TEST_F(FilePanelWindowTest, TheOpenPanelIsAWindowThatTheVerbsAnswer)
{
    OpenPanel::Options options;
    options.directory = folder.Path();
    // The prompt is a wide string but is printed as UTF-8: U+00E9 becomes the two bytes c3 a9 in
    // the expected line below.
    options.prompt = L"Upload \u00e9";
    std::vector<std::string> chosen;
    EXPECT_EQ(Open(options, {"set Open Path " + folder.File("a.txt"), "press Open OK"}, chosen),
              OpenPanel::kOK);
    EXPECT_EQ(chosen, (std::vector<std::string>{folder.File("a.txt")}));
    EXPECT_EQ(answers, (std::vector<std::string>{"acted", "acted"}));
    // As printed just before OK: what is asked, the field, the buttons.
    EXPECT_EQ(shownLines,
              (std::vector<std::string>{"Choose: a file", "Folder: " + folder.Path(),
                                        "Prompt: Upload \xc3\xa9", "Path: " + folder.File("a.txt"),
                                        "Buttons: [Cancel] [OK]"}));
    EXPECT_EQ(Panel(), nullptr) << "the panel's window goes with its answer";
}

TEST_F(FilePanelWindowTest, WhatThePanelMayChooseDecidesWhatOKTakes)
{
    struct Case
    {
        const char* name;
        bool files;
        bool folders;
        // Goes into the Path field as it is, either absolute or relative to the start folder.
        std::string typed;
        // Empty: taken.
        std::string notice;
        // How the panel words the two flags: files alone give "a file", folders alone "a folder",
        // both "a file or folder".
        std::string choice;
    };
    const std::string a = folder.File("a.txt");
    const std::string sub = folder.File("sub");
    const std::vector<Case> cases = {
        {"a file", true, false, a, "", "a file"},
        {"relative, in the start folder", true, false, "a.txt", "", "a file"},
        {"a folder for files", true, false, sub, "\"" + sub + "\" is a folder; choose a file",
         "a file"},
        {"a folder", false, true, sub, "", "a folder"},
        {"a file for a folder", false, true, a, "\"" + a + "\" is no folder", "a folder"},
        {"either", true, true, sub, "", "a file or folder"},
        {"missing", true, false, folder.File("none"),
         "\"" + folder.File("none") + "\": no such file or folder", "a file"},
        {"empty", true, false, "", "no path given", "a file"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        // All cases share one fixture, and the checks below index from the start of the list, so
        // what the previous case left has to go.
        answers.clear();
        notices.clear();
        OpenPanel::Options options;
        options.canChooseFiles = each.files;
        options.canChooseDirectories = each.folders;
        options.directory = folder.Path();
        std::vector<std::string> chosen;
        // A refused OK leaves the panel waiting with its notice; Cancel
        // then ends it.
        const int result = Open(
            options, {"set Open Path " + each.typed, "press Open OK", "press Open Cancel"}, chosen);
        // Entry 0 follows the typed path and entry 1 the OK. The second is there even when OK was
        // taken, because the commands run inside the panel's wait and its window stays until they
        // are through.
        ASSERT_GE(notices.size(), 2u);
        EXPECT_EQ(notices[1], each.notice);
        EXPECT_EQ(shownLines.front(), "Choose: " + each.choice);
        if (each.notice.empty())
        {
            // The Cancel line was sent here too, after the OK. The first answer stands.
            EXPECT_EQ(result, OpenPanel::kOK);
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_EQ(chosen.front().front(), '/') << "answered as an absolute path";
        }
        else
        {
            EXPECT_EQ(result, OpenPanel::kCancel);
            EXPECT_TRUE(chosen.empty());
        }
    }
}

TEST_F(FilePanelWindowTest, SeveralFilesAreAddedOneByOneInTheirOrder)
{
    OpenPanel::Options options;
    options.allowsMultipleSelection = true;
    options.directory = folder.Path();
    std::vector<std::string> chosen;
    // Add moves the field's path to the chosen list, and OK takes the field as the last one. Here
    // b.txt is added, "missing" is refused at index 3 without ending the run, and a.txt comes in
    // with OK. The result is b.txt, a.txt: the order of choosing, not of the alphabet.
    EXPECT_EQ(Open(options,
                   {"set Open Path b.txt", "press Open Add", "set Open Path missing",
                    "press Open Add", "set Open Path a.txt", "press Open OK"},
                   chosen),
              OpenPanel::kOK);
    EXPECT_EQ(chosen, (std::vector<std::string>{folder.File("b.txt"), folder.File("a.txt")}));
    EXPECT_EQ(notices[3], "\"" + folder.File("missing") + "\": no such file or folder");
    EXPECT_EQ(shownLines,
              (std::vector<std::string>{"Choose: files", "Folder: " + folder.Path(), "Path: a.txt",
                                        "Chosen 1: " + folder.File("b.txt"),
                                        "Buttons: [Add] [Cancel] [OK]"}));
}

TEST_F(FilePanelWindowTest, CancelAndTheCloseButtonCancel)
{
    for (const std::string& line : {"press Open Cancel", "close Open"})
    {
        SCOPED_TRACE(line);
        std::vector<std::string> chosen;
        // A path that could be chosen is typed first, to show that cancelling discards it and
        // leaves `chosen` empty.
        EXPECT_EQ(Open(OpenPanel::Options(), {"set Open Path /", line}, chosen),
                  OpenPanel::kCancel);
        EXPECT_TRUE(chosen.empty());
    }
}

TEST_F(FilePanelWindowTest, AQueuedAnswerStillAnswersAtOnce)
{
    // The queued path is handed back as it is, without the check for existence that a typed one
    // gets.
    OpenPanel::Shared().QueueAnswer({"/queued"});
    std::vector<std::string> chosen;
    EXPECT_EQ(Open(OpenPanel::Options(), {"press Open OK"}, chosen), OpenPanel::kOK);
    EXPECT_EQ(chosen, (std::vector<std::string>{"/queued"}));
    // The run ends without waiting, so the loop may stop before the command is handled, or handle
    // it with no window to press. Either outcome passes.
    EXPECT_TRUE(answers.empty() || answers.front() != "acted") << "no panel window was shown";
}

TEST_F(FilePanelWindowTest, NobodyCanChooseOffTheRunningLoop)
{
    std::vector<std::string> chosen;
    // The loop is not running.
    EXPECT_EQ(OpenPanel::Shared().RunModal(OpenPanel::Options(), chosen), OpenPanel::kNobody);
    std::string path;
    EXPECT_EQ(SavePanel::Shared().RunModal(SavePanel::Options(), path), SavePanel::kNobody);
    // Another thread while it runs.
    int fromThread = 99;
    RunWithUser(
        [&]
        {
            // The join holds up the loop's own thread, so RunModal has to refuse at once here;
            // waiting for the loop would never end. It also makes fromThread's value visible to
            // the check below.
            std::thread other([&] { fromThread = OpenPanel::Shared().RunModal({}, chosen); });
            other.join();
        },
        [] {});
    EXPECT_EQ(fromThread, OpenPanel::kNobody);
    EXPECT_EQ(Panel(), nullptr);
}

TEST_F(FilePanelWindowTest, ASecondRunWhileOneWaitsFindsNobody)
{
    int inner = 99;
    std::string innerChosen;
    std::vector<std::string> chosen;
    int result = 99;
    RunWithUser([&] { result = OpenPanel::Shared().RunModal(OpenPanel::Options(), chosen); },
                [&]
                {
                    // Called from within the open panel's wait. It must return at once although it
                    // is the other panel, since the Cancel that ends the outer run comes only
                    // after it.
                    inner = SavePanel::Shared().RunModal(SavePanel::Options(), innerChosen);
                    Act({"press Open Cancel"});
                });
    EXPECT_EQ(inner, SavePanel::kNobody);
    EXPECT_EQ(result, OpenPanel::kCancel);
}

TEST_F(FilePanelWindowTest, TheSavePanelNamesAFileInAnExistingFolder)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
        int result;
        std::string chosen;
        // What the panel shows after the first OK, empty if that OK was taken.
        std::string notice;
    };
    const std::string a = folder.File("a.txt");
    // Replacing an existing file takes a second OK for the same path. In the last case a.txt is
    // asked about, then b.txt, which exists too, is typed: its OK asks anew instead of counting as
    // the confirmation, so Cancel still finds the panel open.
    const std::vector<Case> cases = {
        {"the proposed name", {"press Save OK"}, SavePanel::kOK, folder.File("new.txt"), ""},
        {"another name",
         {"set Save Path other.txt", "press Save OK"},
         SavePanel::kOK,
         folder.File("other.txt"),
         ""},
        {"a missing folder",
         {"set Save Path " + folder.File("none/x.txt"), "press Save OK", "press Save Cancel"},
         SavePanel::kCancel,
         "",
         "\"" + folder.File("none") + "\": no such folder"},
        {"a folder",
         {"set Save Path sub", "press Save OK", "press Save Cancel"},
         SavePanel::kCancel,
         "",
         "\"" + folder.File("sub") + "\" is a folder"},
        {"no name",
         {"set Save Path sub/", "press Save OK", "press Save Cancel"},
         SavePanel::kCancel,
         "",
         "\"" + folder.File("sub/") + "\" names no file"},
        {"an existing file, confirmed",
         {"set Save Path a.txt", "press Save OK", "press Save OK"},
         SavePanel::kOK,
         a,
         "\"" + a + "\" exists; OK again replaces it"},
        {"an existing file, then another",
         {"set Save Path a.txt", "press Save OK", "set Save Path b.txt", "press Save OK",
          "press Save Cancel"},
         SavePanel::kCancel,
         "",
         "\"" + a + "\" exists; OK again replaces it"},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        notices.clear();
        SavePanel::Options options;
        options.directory = folder.Path();
        // The proposed name already fills the field, so OK alone answers with new.txt in the start
        // folder.
        options.fileName = "new.txt";
        std::string chosen;
        EXPECT_EQ(Save(options, each.lines, chosen), each.result);
        EXPECT_EQ(chosen, each.chosen);
        ASSERT_GE(notices.size(), 1u);
        // The index of the first OK: 0 where it is the only line, 1 where a path is set before it.
        const std::size_t ok = each.lines.size() > 1 ? 1 : 0;
        EXPECT_EQ(notices.size() > ok ? notices[ok] : std::string(), each.notice);
    }
    EXPECT_EQ(shownLines.front(), "Folder: " + folder.Path());
}

TEST_F(FilePanelWindowTest, ADesktopViewsDialogAnswersThroughThePanel)
{
    OpenPanel::Options options;
    options.allowsMultipleSelection = true;
    options.canChooseDirectories = true;
    options.directory = folder.Path();
    std::vector<std::string> chosen;
    // Kept outside the lambda because it is checked after the run, when the panel is gone.
    std::optional<FilePanelSetup> setup;
    bool taken = true;
    int result = 99;
    RunWithUser([&] { result = OpenPanel::Shared().RunModal(options, chosen); },
                [&]
                {
                    const auto window = Panel();
                    ASSERT_TRUE(window);
                    setup = FindFilePanel(window->GetNumber());
                    // A direct answer passes the same checks as a typed one. The missing path is
                    // refused with a notice and the panel stays open, which is what lets the
                    // second answer below succeed.
                    taken = AnswerFilePanel(window->GetNumber(),
                                            std::vector<std::string>{folder.File("none")});
                    notices.push_back(window->GetLabel("Notice").value_or(""));
                    // An absolute and a relative path in one answer: a.txt is looked up in the
                    // start folder, and the result keeps the order given.
                    AnswerFilePanel(window->GetNumber(),
                                    std::vector<std::string>{folder.File("sub"), "a.txt"});
                });
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->kind, FilePanelSetup::Kind::kOpen);
    EXPECT_TRUE(setup->allowsMultipleSelection && setup->canChooseDirectories);
    EXPECT_EQ(setup->directory, folder.Path());
    EXPECT_FALSE(taken);
    EXPECT_EQ(notices.back(), "\"" + folder.File("none") + "\": no such file or folder");
    EXPECT_EQ(result, OpenPanel::kOK);
    EXPECT_EQ(chosen, (std::vector<std::string>{folder.File("sub"), folder.File("a.txt")}));
    EXPECT_FALSE(AnswerFilePanel(12345678, std::nullopt)) << "no such panel";
}

}  // namespace filepaneltest
}  // namespace klplatform
