#include "core/system/SystemInformation.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <optional>
#include <sstream>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "platform/application/desktop/DisplayWake.h"
#include "platform/application/services/UrlOpener.h"
#include "platform/machine/CpuInfo.h"
#include "platform/machine/MonotonicClock.h"
#include "platform/machine/OSVersion.h"
#include "platform/machine/SystemLog.h"
#include "platform/process/ProcessInfo.h"
#include "platform/process/ThreadPriority.h"
#include "platform/user/Locale.h"
#include "platform/user/UserInfo.h"

namespace klhelper
{
namespace
{

// Replaces every "%XX" by its byte; false when an escape is not two hex
// digits, when it produces a zero byte or when the result is not UTF-8.
bool RemovePercentEscapes(const std::string& text, std::string& decoded)
{
    std::optional<std::string> bytes = PercentDecodeStrict(text);
    if (!bytes)
    {
        return false;
    }
    decoded = std::move(*bytes);
    return decoded.empty() || !Utf8ToWStringCF(decoded.c_str()).empty();
}

// A URL the system would accept as one: a scheme ("http:", "mailto:" …)
// and nothing but URL characters and complete percent escapes. The scheme
// also keeps the text from being taken for an option of the opener.
bool IsWellFormedUrl(const std::string& url)
{
    return !UrlScheme(url).empty() && IsUrlText(url);
}

}  // namespace

bool IsTerminalServerMode()
{
    return false;
}

std::wstring GetCurrentUserName()
{
    return Utf8ToWString(klplatform::UserInfo::Create()->UserName());
}

bool Is64BitCapable()
{
    return klplatform::Is64BitCapableMachine();
}

std::wstring CountryCodeOfLocale(const std::string& localeName)
{
    // language[_territory][.codeset][@modifier]
    const std::size_t underscore = localeName.find('_');
    if (underscore == std::string::npos)
    {
        return std::wstring();
    }
    std::string country = localeName.substr(underscore + 1);
    const std::size_t end = country.find_first_of(".@");
    if (end != std::string::npos)
    {
        country.erase(end);
    }
    if (country.size() >= 3)
    {
        country.erase(2);
    }
    std::wstring code = Utf8ToWString(country);
    for (wchar_t& c : code)
    {
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    }
    return code;
}

std::wstring GetCountryCode()
{
    return CountryCodeOfLocale(klplatform::UserLocaleName());
}

int GetPlatformID()
{
    return 4096;
}

std::string GetOSMajorMinorVersion()
{
    long major = 0;
    long minor = 0;
    if (!klplatform::OSMajorMinorVersion(major, minor))
    {
        return std::string();
    }
    char text[48];
    std::snprintf(text, sizeof text, "%ld.%ld", major, minor);
    return text;
}

std::wstring GetOSVersionString()
{
    return (LogFormat(L"OSX%1%%2%") % GetOSMajorMinorVersion() % L"i").Str();
}

bool OpenURL(const std::wstring& url)
{
    std::string decoded;
    if (!RemovePercentEscapes(WStringToUtf8CF(url), decoded))
    {
        return false;
    }
    return OpenURL(PercentEncode(decoded, kUrlMarks));
}

bool OpenURL(const std::string& url)
{
    if (!IsWellFormedUrl(url))
    {
        return false;
    }
    return klplatform::OpenWithDefaultApplication(url);
}

std::wstring URLEncode(const std::wstring& text, bool escape)
{
    std::wstring result;
    if (!escape)
    {
        for (char byte : WStringToUtf8(text))
        {
            result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        }
        return result;
    }
    for (wchar_t c : text)
    {
        const auto code = static_cast<std::uint32_t>(c);
        if (IsAsciiAlphanumericOr(code, "-._"))
        {
            result.push_back(c);
            continue;
        }
        result += L'%' + HexDigits(code, 2);
    }
    return result;
}

void URLDecode(std::wstring& text)
{
    std::size_t position = text.find(L'%');
    while (position != std::wstring::npos)
    {
        const std::size_t available = std::min<std::size_t>(2, text.size() - position - 1);
        int value = 0;
        bool allHex = available > 0;
        for (std::size_t i = 1; i <= available && allHex; ++i)
        {
            const int digit = HexDigitValue(text[position + i]);
            allHex = digit >= 0;
            value = value * 16 + digit;
        }
        if (allHex && value != 0)
        {
            text.replace(position, 1 + available, 1, static_cast<wchar_t>(value));
        }
        // Either way the search goes on behind the "%" or the character that
        // replaced it, so that a decoded "%" is not decoded again.
        position = text.find(L'%', position + 1);
    }
}

void WakeUpDisplay()
{
    if (GetLogLevel() <= LogLevelInfo)
    {
        Log(L"DisplayWakeup > 10.6", LogLevelInfo);
    }
    if (!klplatform::ReportUserActivity())
    {
        Log(L"WakeUpDisplay: this system has no display to keep awake", LogLevelVerbose);
    }
}

void SysLog(const std::wstring& text)
{
    klplatform::WriteSystemLog(WStringToUtf8(text));
}

std::uint64_t GetTickCount()
{
    return klplatform::MonotonicMilliseconds();
}

void Sleep(unsigned milliseconds)
{
    klplatform::SleepFor(milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L);
}

int GetCurrentProcessId()
{
    return klplatform::ProcessId();
}

unsigned long GetCurrentThreadId()
{
    return klplatform::ThreadId();
}

int GetLastError()
{
    return errno;
}

int GetLastHostError()
{
    return klplatform::LastHostError();
}

void LogThreadName(const std::wstring& threadName)
{
    if (GetLogLevel() <= LogLevelVerbose)
    {
        Log(LogFormat(L"Thread: %1%") % threadName, LogLevelVerbose);
    }
}

bool IncreaseThreadPriority(std::thread& thread)
{
    if (klplatform::RaiseToHighestPriority(thread.native_handle()))
    {
        return true;
    }
    if (GetLogLevel() <= LogLevelWarning)
    {
        std::ostringstream identifier;
        identifier << thread.get_id();
        Log(LogFormat(L"Unable to increase the thread priority for thread %1%") % identifier.str(),
            LogLevelWarning);
    }
    return false;
}

}  // namespace klhelper
