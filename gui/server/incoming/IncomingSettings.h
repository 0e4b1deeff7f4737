#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "core/logging/Logging.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace incoming
{

// Reads a setting of the process-wide user settings for an incoming
// session; the fallback without settings or for a key that this build's
// settings do not hold (logged). Any thread.
template <typename Read, typename Value>
Value ReadSetting(Read read, Value fallback)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return fallback;
    }
    try
    {
        return read(*settings);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CServerThreadInfo: setting not readable: %1%") % error.what(),
            klhelper::LogLevelWarning);
        return fallback;
    }
}

inline bool ReadBoolSetting(const wchar_t* key, bool fallback)
{
    return ReadSetting([key](klhelper::ISettings& settings) { return settings.GetBool(key); },
                       fallback);
}

inline int ReadIntSetting(const wchar_t* key, int fallback)
{
    return ReadSetting([key](klhelper::ISettings& settings) { return settings.GetInt(key); },
                       fallback);
}

inline std::int64_t ReadInt64Setting(const wchar_t* key, std::int64_t fallback)
{
    return ReadSetting([key](klhelper::ISettings& settings) { return settings.GetInt64(key); },
                       fallback);
}

inline std::wstring ReadTextSetting(const wchar_t* key)
{
    return ReadSetting([key](klhelper::ISettings& settings) { return settings.GetString(key); },
                       std::wstring());
}

}  // namespace incoming
}  // namespace klgui
