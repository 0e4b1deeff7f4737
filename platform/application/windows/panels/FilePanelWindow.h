#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

class MainLoop;

// What a file panel (OpenPanel.h, SavePanel.h) is set up with for one run,
// as its window shows it and a desktop view draws it as a file dialog.
struct FilePanelSetup
{
    enum class Kind
    {
        kOpen,
        kSave,
    };
    Kind kind = Kind::kOpen;
    // The open panel's choices; the save panel names one file.
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Empty: none given (the panel starts at the home folder).
    std::string directory;
    // The save panel's proposed name; empty: none.
    std::string fileName;
    // The label of the confirm button as the caller asked for it (UTF-8);
    // empty: the panel's own.
    std::string prompt;
};

// The answer of a panel's run.
enum class FilePanelResult
{
    // Nobody could answer: the run was not on the running main loop's
    // thread, the panel was up already, or the loop stopped first.
    kNobody = -1,
    kCancel = 0,
    kOK = 1,
};

// A file panel while it waits for the user: a window of the model titled
// "Open" or "Save" that prints what is asked ("Choose", "Folder",
// "Prompt"), a field "Path", the buttons "Cancel" and "OK" (and "Add", which
// moves the field's path into the rows "Chosen <n>", where several may be
// chosen), and a "Notice" why a choice was refused. The verbs drive it
// ("set Open Path /home/ann/a.txt", "press Open OK"); a desktop view draws
// it as a file dialog that answers through AnswerFilePanel. A relative path
// is taken inside the folder the panel started in. The open panel takes
// only what exists and is of a kind it may choose; the save panel takes a
// path in an existing folder, and an existing file only when OK is pressed
// a second time for it (its notice asks so), as a replacement.
//
// Threads: RunFilePanelWindow on the loop's thread; it serves the loop
// (RunUntil) until the answer, so every verb, desktop view and posted work
// runs meanwhile. FindFilePanel and AnswerFilePanel on any thread (the
// desktop view's); the answer's checks and the window's changes happen on
// the calling thread, outside the registry's lock.

// Shows the panel's window and waits for its answer; the window is hidden
// again before it returns. kNobody at once when the calling thread is not
// the running loop's, or when another run of a panel is up.
FilePanelResult RunFilePanelWindow(const FilePanelSetup& setup, MainLoop& loop,
                                   std::vector<std::string>& chosen);

// The setup of the panel the window of that number shows while it waits;
// none when that window is no waiting panel.
std::optional<FilePanelSetup> FindFilePanel(std::int64_t windowNumber);

// The user chose `paths` (OK) or cancelled (none) in the panel's file
// dialog: the panel takes them as it takes the field's path. False when the
// window is no waiting panel or a path was refused (its notice says why,
// and the panel goes on waiting).
bool AnswerFilePanel(std::int64_t windowNumber,
                     const std::optional<std::vector<std::string>>& paths);

}  // namespace klplatform
