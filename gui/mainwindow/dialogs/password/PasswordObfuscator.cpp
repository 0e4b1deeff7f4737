#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace klgui
{

PasswordObfuscator::PasswordObfuscator(std::wstring privatePassword)
{
    SetPrivatePassword(std::move(privatePassword));
}

std::wstring PasswordObfuscator::ObfuscatedPasswordWithLength(std::size_t length)
{
    return std::wstring(length, L'*');
}

void PasswordObfuscator::SetDisplayPassword(std::wstring fieldContent)
{
    // The edit is what lies between the longest common start and end of
    // the shown placeholders and the new content.
    const std::wstring& shown = m_displayPassword;
    const std::size_t shorter = std::min(shown.size(), fieldContent.size());
    std::size_t start = 0;
    while (start < shorter && shown[start] == fieldContent[start])
    {
        ++start;
    }
    std::size_t end = 0;
    while (end < shorter - start &&
           shown[shown.size() - 1 - end] == fieldContent[fieldContent.size() - 1 - end])
    {
        ++end;
    }
    const std::wstring typed = fieldContent.substr(start, fieldContent.size() - start - end);
    std::wstring password = typed;
    if (!m_untouched)
    {
        password = m_privatePassword.substr(0, start) + typed +
                   m_privatePassword.substr(m_privatePassword.size() - end);
    }
    m_privatePassword = std::move(password);
    m_displayPassword = ObfuscatedPasswordWithLength(m_privatePassword.size());
    m_untouched = false;
}

void PasswordObfuscator::SetPrivatePassword(std::wstring password)
{
    m_privatePassword = std::move(password);
    m_displayPassword = ObfuscatedPasswordWithLength(m_privatePassword.size());
    m_untouched = true;
}

std::size_t PasswordObfuscator::Hash() const
{
    return std::hash<std::wstring>()(m_privatePassword);
}

}  // namespace klgui
