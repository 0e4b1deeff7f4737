/*
 * Asks for one path to write to, taking a queued answer first and otherwise running the panel's
 * window, whose list of paths it reduces to a single one. Settings and queue are touched only
 * under the mutex, which is free again before the wait begins.
 */
#include "platform/application/windows/panels/SavePanel.h"

#include <utility>
#include <vector>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/panels/FilePanelWindow.h"
#include "platform/text/WideToUtf8.h"

namespace klplatform
{

SavePanel& SavePanel::Shared()
{
    static SavePanel panel;
    return panel;
}

int SavePanel::RunModal(const Options& options, std::string& chosen)
{
    chosen.clear();
    std::optional<std::string> answer;
    MainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastOptions = options;
        if (!m_answers.empty())
        {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        loop = m_modalLoop;
    }
    if (!answer)
    {
        FilePanelSetup setup;
        setup.kind = FilePanelSetup::Kind::kSave;
        setup.directory = options.directory;
        setup.fileName = options.fileName;
        setup.prompt = WideToUtf8(options.prompt);
        std::vector<std::string> paths;
        const FilePanelResult result =
            RunFilePanelWindow(setup, loop ? *loop : MainLoop::Instance(), paths);
        // On a cancel, or when nobody could answer, the caller's string stays empty as cleared
        // above.
        if (result == FilePanelResult::kOK && !paths.empty())
        {
            chosen = std::move(paths.front());
        }
        // The cast relies on both sets of constants agreeing: -1 for nobody, 0 for cancel, 1 for
        // OK.
        return static_cast<int>(result);
    }
    if (answer->empty())
    {
        return kCancel;
    }
    chosen = std::move(*answer);
    return kOK;
}

void SavePanel::QueueAnswer(std::string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(path));
}

void SavePanel::ClearAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
}

// The loop is not owned and must outlive each run that uses it. A run already waiting keeps the
// loop it started with.
void SavePanel::SetModalLoop(MainLoop* loop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modalLoop = loop;
}

std::optional<SavePanel::Options> SavePanel::GetLastOptions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOptions;
}

}  // namespace klplatform
