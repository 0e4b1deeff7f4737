#pragma once

#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace klhelper
{

// A message with numbered placeholders ("%1%", "%2%", …; "%%" is a literal
// percent sign), filled with `%` like a format object:
//   Log(LogFormat(L"GetInt failed for %1%") % key, LogLevelError);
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
    static std::wstring ToText(char value)
    {
        return std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(value)));
    }
    static std::wstring ToText(const std::string& value);
    static std::wstring ToText(const char* value);
    static std::wstring ToText(bool value) { return value ? L"1" : L"0"; }
    static std::wstring ToText(double value);
    // Numbers are converted without a stream: it is cheaper, and a log line
    // written while the process is out of descriptors must not depend on
    // stream and locale machinery.
    template <typename T>
    static std::wstring ToText(const T& value)
    {
        if constexpr (std::is_integral_v<T>)
        {
            return std::to_wstring(value);
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            return ToText(static_cast<double>(value));
        }
        else
        {
            std::wostringstream stream;
            stream << value;
            return stream.str();
        }
    }

    std::wstring m_format;
    std::vector<std::wstring> m_arguments;
};

}  // namespace klhelper
