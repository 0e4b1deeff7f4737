#pragma once

#include <cstdarg>
#include <string>

#include "app/boxes/KLSingleton.h"

// The interface's way into the process log: printf-style messages at the
// levels 100, 200 and 300, handed to the core logger only when the current
// log level admits them, and the log directories. Any thread (the core
// logger serialises the writing).
class KLLogging : public KLSingleton<KLLogging>
{
public:
    KLLogging() = default;

    void LogWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogWarningWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void LogErrorWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Debug messages are never written.
    void LogDebugWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // The message the logging methods build: `format` filled with `arguments`
    // (UTF-8), as a wide text.
    static std::wstring FormatMessage(const char* format, va_list arguments)
        __attribute__((format(printf, 1, 0)));

    // The process's log directory.
    std::wstring LogDirectory() const;
    // The log directory of the process's user ("~/.local/state/kolmarinth/").
    std::wstring HomeLogDirectory() const;
    // The machine-wide log directory ("/var/log/kolmarinth/").
    std::wstring RootLogDirectoy() const;

private:
    static void LogAtLevel(int level, const char* format, va_list arguments)
        __attribute__((format(printf, 2, 0)));
};
