#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace klhelper
{

// Small questions about the machine and the process, and wrappers of a few
// system services. None of them throws; any thread may call them.

bool IsTerminalServerMode();
// Short name of the user running the process.
std::wstring GetCurrentUserName();
bool Is64BitCapable();
// Lower-case country of the user's locale ("us" for en_US); empty when the
// locale names none.
std::wstring GetCountryCode();
// The country code of a POSIX locale name such as "en_US.UTF-8" or
// "sr_RS@latin"; empty for "C", "POSIX" or a name without a territory.
std::wstring CountryCodeOfLocale(const std::string& localeName);
// 4096, the number of this platform in system-information commands.
int GetPlatformID();
// "<major>.<minor>" of the running system ("%ld.%ld"); empty when unknown.
std::string GetOSMajorMinorVersion();
// "OSX<major.minor>i", for example "OSX6.1i".
std::wstring GetOSVersionString();

// Opens the URL with the default application. The wide form first replaces
// percent escapes (false on an invalid one), then escapes every character
// that may not stand in a URL; the narrow form takes a URL text as it is.
// True when the default application was asked successfully.
bool OpenURL(const std::wstring& url);
bool OpenURL(const std::string& url);

// Letters, digits, "-", "." and "_" are kept; every other character becomes
// "%" and its code in lower-case hex (at least two digits). With `escape`
// false the UTF-8 bytes of the text are widened one by one, unescaped.
std::wstring URLEncode(const std::wstring& text, bool escape);
// Replaces each "%" followed by one or two hex digits of a non-zero code by
// that character; everything else stays as it is.
void URLDecode(std::wstring& text);

// Asks the system to keep the display awake (a partner connected).
void WakeUpDisplay();
// Writes the text to the system log at the critical priority.
void SysLog(const std::wstring& text);

// Milliseconds of the monotonic clock.
std::uint64_t GetTickCount();
// Sleeps `milliseconds`; a signal may end the sleep early.
void Sleep(unsigned milliseconds);

int GetCurrentProcessId();
unsigned long GetCurrentThreadId();
int GetLastError();
int GetLastHostError();

// Logs "Thread: <name>" at level 70; each thread calls it first.
void LogThreadName(const std::wstring& threadName);
// Raises the thread to the highest priority of its scheduling policy.
bool IncreaseThreadPriority(std::thread& thread);

}  // namespace klhelper
