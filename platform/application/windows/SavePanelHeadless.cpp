#include "platform/application/windows/SavePanel.h"

#include <utility>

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

std::optional<SavePanel::Options> SavePanel::GetLastOptions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastOptions;
}

}  // namespace klplatform
