#pragma once

#include <cstddef>
#include <string>

namespace klgui
{

// The value behind a dialog's password field: the field only ever shows
// DisplayPassword, one "*" per character of the real password, which stays
// in PrivatePassword. An edit of the field is read against what it showed:
// the placeholders the user left stand for the real characters at their
// places, the rest is what the user typed. A prefilled password counts as
// untouched until the first edit, which keeps only what the user typed
// ("abc" shown as "***" plus a typed "x" gives "x", never "***x"). Main
// thread.
class PasswordObfuscator
{
public:
    PasswordObfuscator() = default;
    explicit PasswordObfuscator(std::wstring privatePassword);

    static std::wstring ObfuscatedPasswordWithLength(std::size_t length);

    const std::wstring& GetDisplayPassword() const { return m_displayPassword; }
    const std::wstring& GetPrivatePassword() const { return m_privatePassword; }
    // The field's content after the user edited it.
    void SetDisplayPassword(std::wstring fieldContent);
    void SetPrivatePassword(std::wstring password);

    // Equal when the real passwords are.
    bool operator==(const PasswordObfuscator& other) const
    {
        return m_privatePassword == other.m_privatePassword;
    }
    bool operator!=(const PasswordObfuscator& other) const { return !(*this == other); }
    std::size_t Hash() const;

private:
    std::wstring m_displayPassword;
    std::wstring m_privatePassword;
    // Set by SetPrivatePassword, cleared by the first edit.
    bool m_untouched = true;
};

}  // namespace klgui
