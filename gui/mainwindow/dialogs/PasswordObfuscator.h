#pragma once

#include <cstddef>
#include <string>

namespace klgui
{

// The value behind a dialog's password field: the field only ever shows
// DisplayPassword, one "*" per character of the real password, which stays
// in PrivatePassword. What the user types into the field replaces the real
// password with the field's whole content (placeholder characters left in
// a prefilled field become part of it). Main thread.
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
};

}  // namespace klgui
