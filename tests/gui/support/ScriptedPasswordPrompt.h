#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gui/client/login/PasswordPrompt.h"

namespace kltest
{

// A password prompt installed for the guard's life, so that a test that
// stops at a failed assertion leaves none behind for the next.
class InstalledPasswordPrompt
{
public:
    explicit InstalledPasswordPrompt(klgui::PasswordPrompt::Asker asker)
    {
        klgui::PasswordPrompt::Install(std::move(asker));
    }
    ~InstalledPasswordPrompt() { klgui::PasswordPrompt::Install(nullptr); }
    InstalledPasswordPrompt(const InstalledPasswordPrompt&) = delete;
    InstalledPasswordPrompt& operator=(const InstalledPasswordPrompt&) = delete;
};

// The user's answers to the password prompt, in order; past the last one
// the prompt is cancelled.
class ScriptedPasswordPrompt
{
public:
    explicit ScriptedPasswordPrompt(std::vector<std::wstring> answers)
        : m_answers(std::move(answers)),
          m_installed(
              [this](klgui::PasswordDialogStatus& record, const klgui::PasswordPrompt::Stopped&)
              {
                  std::lock_guard<std::mutex> lock(m_mutex);
                  m_prompts.push_back(record.promptText);
                  if (m_prompts.size() > m_answers.size())
                  {
                      return false;
                  }
                  record.password = m_answers[m_prompts.size() - 1];
                  return true;
              })
    {
    }
    std::vector<std::wstring> Prompts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_prompts;
    }

private:
    const std::vector<std::wstring> m_answers;
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_prompts;
    // Last: removed before what it reads goes.
    InstalledPasswordPrompt m_installed;
};

}  // namespace kltest
