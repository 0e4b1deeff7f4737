#include "app/environment/KLLogging.h"

#include <cstdio>
#include <vector>

#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

std::wstring KLLogging::FormatMessage(const char* format, va_list arguments)
{
    if (format == nullptr)
    {
        return std::wstring();
    }
    va_list measure;
    va_copy(measure, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
    {
        return std::wstring();
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    return klhelper::Utf8ToWString(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

void KLLogging::LogAtLevel(int level, const char* format, va_list arguments)
{
    const std::wstring message = FormatMessage(format, arguments);
    if (klhelper::GetLogLevel() <= level)
    {
        klhelper::Log(message, level);
    }
}

void KLLogging::LogWithFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogAtLevel(klhelper::LogLevelInfo, format, arguments);
    va_end(arguments);
}

void KLLogging::LogWarningWithFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogAtLevel(klhelper::LogLevelWarning, format, arguments);
    va_end(arguments);
}

void KLLogging::LogErrorWithFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogAtLevel(klhelper::LogLevelError, format, arguments);
    va_end(arguments);
}

void KLLogging::LogDebugWithFormat(const char* /*format*/, ...) {}

std::wstring KLLogging::LogDirectory() const
{
    return klhelper::CLogging::Instance().GetLogDirectory();
}

std::wstring KLLogging::HomeLogDirectory() const
{
    return klhelper::GetUserLogDirectory();
}

std::wstring KLLogging::RootLogDirectoy() const
{
    return klhelper::GetRootLogDirectory();
}
