#include "core/system/SystemInformation.h"

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <sstream>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/application/DisplayWake.h"
#include "platform/application/UrlOpener.h"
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

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool IsAsciiAlphaNumeric(unsigned c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Characters that may stand unescaped in a URL: the unreserved and the
// reserved characters of RFC 3986.
bool IsUrlCharacter(unsigned char c)
{
    static const std::string others = "-._~:/?#[]@!$&'()*+,;=";
    return IsAsciiAlphaNumeric(c) || others.find(static_cast<char>(c)) != std::string::npos;
}

// Replaces every "%XX" by its byte; false when an escape is not two hex
// digits, when it produces a zero byte or when the result is not UTF-8.
bool RemovePercentEscapes(const std::string& text, std::string& decoded)
{
    decoded.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            decoded.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size())
        {
            return false;
        }
        const int high = HexDigitValue(static_cast<unsigned char>(text[i + 1]));
        const int low = HexDigitValue(static_cast<unsigned char>(text[i + 2]));
        if (high < 0 || low < 0 || (high == 0 && low == 0))
        {
            return false;
        }
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return decoded.empty() || !Utf8ToWStringCF(decoded.c_str()).empty();
}

std::string AddPercentEscapes(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUrlCharacter(byte))
        {
            escaped.push_back(c);
        }
        else
        {
            escaped.push_back('%');
            escaped.push_back(digits[byte >> 4]);
            escaped.push_back(digits[byte & 0x0F]);
        }
    }
    return escaped;
}

// A URL the system would accept as one: a scheme ("http:", "mailto:" …)
// and nothing but URL characters and complete percent escapes. The scheme
// also keeps the text from being taken for an option of the opener.
bool IsWellFormedUrl(const std::string& url)
{
    const std::size_t colon = url.find(':');
    const auto first = static_cast<unsigned char>(url.empty() ? '\0' : url[0]);
    const bool startsWithLetter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (colon == std::string::npos || !startsWithLetter)
    {
        return false;
    }
    for (std::size_t i = 1; i < colon; ++i)
    {
        const auto c = static_cast<unsigned char>(url[i]);
        if (!IsAsciiAlphaNumeric(c) && c != '+' && c != '-' && c != '.')
        {
            return false;
        }
    }
    for (std::size_t i = 0; i < url.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == '%')
        {
            if (i + 2 >= url.size() || HexDigitValue(url[i + 1]) < 0 ||
                HexDigitValue(url[i + 2]) < 0)
            {
                return false;
            }
            i += 2;
        }
        else if (!IsUrlCharacter(c))
        {
            return false;
        }
    }
    return true;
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
    return OpenURL(AddPercentEscapes(decoded));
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
        if (code < 0x80 && (IsAsciiAlphaNumeric(code) || c == L'-' || c == L'.' || c == L'_'))
        {
            result.push_back(c);
            continue;
        }
        wchar_t hex[16];
        std::swprintf(hex, 16, L"%%%02x", code);
        result += hex;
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

bool IncreaseThreadPriority(boost::thread& thread)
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
