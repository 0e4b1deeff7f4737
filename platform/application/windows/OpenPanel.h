#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// The system's shared open panel, in which the user picks folders or files.
// The headless layer has nobody to pick: it answers with the answers put
// in beforehand, in order, and answers kNobody (a cancel the caller should
// report) when there is none.
// It keeps the settings of its last run so that they can be read back.
//
// Threads: any thread; one mutex.
class OpenPanel
{
public:
    static constexpr int kCancel = 0;
    static constexpr int kOK = 1;
    // Cancelled because nobody could choose.
    static constexpr int kNobody = -1;

    // What the panel was set up with for its run.
    struct Options
    {
        bool canChooseDirectories = false;
        bool canChooseFiles = true;
        bool allowsMultipleSelection = false;
        // Empty: the panel's own start folder.
        std::string directory;
        // Empty: the panel's default prompt.
        std::wstring prompt;
    };

    static OpenPanel& Shared();

    // Runs the panel modally: OK with the chosen paths, Cancel, or kNobody.
    int RunModal(const Options& options, std::vector<std::string>& chosen);

    // The next run answers OK with these paths (empty: the next run cancels).
    void QueueAnswer(std::vector<std::string> paths);
    void ClearAnswers();
    // The options of the last run; none before the first.
    std::optional<Options> GetLastOptions() const;

private:
    mutable std::mutex m_mutex;
    std::deque<std::vector<std::string>> m_answers;
    std::optional<Options> m_lastOptions;
};

}  // namespace klplatform
