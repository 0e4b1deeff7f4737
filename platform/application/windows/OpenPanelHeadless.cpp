#include "platform/application/windows/OpenPanel.h"

#include <utility>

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
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastOptions = options;
        if (!m_answers.empty())
        {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
    }
    if (!answer)
    {
        return kNobody;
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

std::optional<OpenPanel::Options> OpenPanel::GetLastOptions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOptions;
}

}  // namespace klplatform
