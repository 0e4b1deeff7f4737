#pragma once

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace klhelper
{

// A message with numbered placeholders ("%1%", "%2%", …; "%%" is a literal
// percent sign), filled with `%` like a format object:
//   Log(LogFormat(L"GetInt failed for %1%") % key, 300);
// Arguments are turned into text when they are given; the placeholders are
// replaced only when the message is rendered.
class LogFormat
{
public:
    explicit LogFormat(std::wstring format) : m_format(std::move(format)) {}
    explicit LogFormat(const wchar_t* format) : m_format(format ? format : L"") {}

    template <typename T>
    LogFormat& operator%(const T& value)
    {
        m_arguments.push_back(ToText(value));
        return *this;
    }

    // The format with every placeholder replaced; a placeholder without an
    // argument is left out.
    std::wstring Str() const;

private:
    static std::wstring ToText(const std::wstring& value) { return value; }
    static std::wstring ToText(const wchar_t* value) { return value ? value : L""; }
    static std::wstring ToText(wchar_t value) { return std::wstring(1, value); }
    static std::wstring ToText(const std::string& value);
    static std::wstring ToText(const char* value);
    static std::wstring ToText(bool value) { return value ? L"1" : L"0"; }
    template <typename T>
    static std::wstring ToText(const T& value)
    {
        std::wostringstream stream;
        if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>)
        {
            stream << static_cast<int>(value);
        }
        else
        {
            stream << value;
        }
        return stream.str();
    }

    std::wstring m_format;
    std::vector<std::wstring> m_arguments;
};

}  // namespace klhelper
