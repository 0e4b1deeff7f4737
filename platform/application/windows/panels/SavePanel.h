#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace klplatform
{

class MainLoop;

// The system's shared save panel, in which the user names the file to
// write. A run answers at once with the next answer put in beforehand
// (tests queue them). Without one, a run on the thread of the running main
// loop shows the panel as a window of the model (FilePanelWindow.h), which
// the verbs and a desktop view's file dialog answer, and waits for it
// there; elsewhere (a test without a running loop, another thread) nobody
// can choose and it answers kNobody (a cancel the caller should report).
// It keeps the settings of its last run so that they can be read back.
//
// Threads: any thread (a waiting run only on the main loop's); one mutex,
// not held while a run waits.
class SavePanel
{
public:
    static constexpr int kCancel = 0;
    static constexpr int kOK = 1;
    // Cancelled because nobody could choose.
    static constexpr int kNobody = -1;

    // What the panel was set up with for its run.
    struct Options
    {
        // Empty: the panel's own start folder.
        std::string directory;
        // The name the panel proposes; empty: none.
        std::string fileName;
        // Empty: the panel's default prompt.
        std::wstring prompt;
    };

    static SavePanel& Shared();

    // Runs the panel modally: OK with the chosen path, Cancel, or kNobody.
    int RunModal(const Options& options, std::string& chosen);

    // The next run answers OK with this path (empty: the next run cancels).
    void QueueAnswer(std::string path);
    void ClearAnswers();
    // The options of the last run; none before the first.
    std::optional<Options> GetLastOptions() const;
    // The loop a waiting run serves (tests run one of their own); null, the
    // start: the process's main loop.
    void SetModalLoop(MainLoop* loop);

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_answers;
    std::optional<Options> m_lastOptions;
    MainLoop* m_modalLoop = nullptr;
};

}  // namespace klplatform
