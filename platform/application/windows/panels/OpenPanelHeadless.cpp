/*
 * Answers a request for files to open, either with the oldest queued answer or by running the
 * panel's window until the user decides. The queue, the last options and the loop to serve are
 * shared under one mutex. A run copies what it needs and releases the mutex before it waits, so an
 * answer queued meanwhile goes to a later run.
 */
#include "platform/application/windows/panels/OpenPanel.h"

#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/panels/FilePanelWindow.h"
#include "platform/text/WideToUtf8.h"

namespace klplatform
{

OpenPanel& OpenPanel::Shared()
{
    static OpenPanel panel;
    return panel;
}

int OpenPanel::RunModal(const Options& options, std::vector<std::string>& chosen)
{
    chosen.clear();
    std::optional<std::vector<std::string>> answer;
    MainLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Stored before the answer is known, so the options can be read back even while the panel
        // is still waiting.
        m_lastOptions = options;
        if (!m_answers.empty())
        {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        loop = m_modalLoop;
    }
    // No queued answer and a queued empty list differ: the first asks the user, the second
    // cancels.
    if (!answer)
    {
        FilePanelSetup setup;
        setup.kind = FilePanelSetup::Kind::kOpen;
        setup.canChooseFiles = options.canChooseFiles;
        setup.canChooseDirectories = options.canChooseDirectories;
        setup.allowsMultipleSelection = options.allowsMultipleSelection;
        setup.directory = options.directory;
        setup.prompt = WideToUtf8(options.prompt);
        return static_cast<int>(
            RunFilePanelWindow(setup, loop ? *loop : MainLoop::Instance(), chosen));
    }
    if (answer->empty())
    {
        return kCancel;
    }
    chosen = std::move(*answer);
    return kOK;
}

void OpenPanel::QueueAnswer(std::vector<std::string> paths)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(paths));
}

void OpenPanel::ClearAnswers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.clear();
}

void OpenPanel::SetModalLoop(MainLoop* loop)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modalLoop = loop;
}

std::optional<OpenPanel::Options> OpenPanel::GetLastOptions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOptions;
}

}  // namespace klplatform
