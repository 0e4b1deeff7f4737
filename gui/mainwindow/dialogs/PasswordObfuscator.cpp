#include "gui/mainwindow/dialogs/PasswordObfuscator.h"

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
    SetPrivatePassword(std::move(fieldContent));
}

void PasswordObfuscator::SetPrivatePassword(std::wstring password)
{
    m_privatePassword = std::move(password);
    m_displayPassword = ObfuscatedPasswordWithLength(m_privatePassword.size());
}

std::size_t PasswordObfuscator::Hash() const
{
    return std::hash<std::wstring>()(m_privatePassword);
}

}  // namespace klgui
