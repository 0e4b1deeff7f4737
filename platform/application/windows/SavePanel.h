#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace klplatform
{

// The system's shared save panel, in which the user names the file to
// write. The headless layer has nobody to name one: it answers with the
// answers put in beforehand, in order, and answers kNobody (a cancel the
// caller should report) when there is none.
// It keeps the settings of its last run so that they can be read back.
//
// Threads: any thread; one mutex.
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

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_answers;
    std::optional<Options> m_lastOptions;
};

}  // namespace klplatform
