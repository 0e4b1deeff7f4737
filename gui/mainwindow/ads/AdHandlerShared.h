#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "gui/mainwindow/ads/CAdHandler.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

// What the ad handler's files (CAdHandler.cpp, CAdHandlerList.cpp) share:
// the process-wide instance with its installed services, the settings
// reader and the ranges of places and trigger types.
namespace klgui
{
namespace adhandler
{

constexpr int kFirstPlace = 1;
constexpr int kLastPlace = 10;
constexpr int kFirstTriggerType = 1;
constexpr int kLastTriggerType = 5;

struct Installed
{
    std::mutex mutex;
    std::shared_ptr<CAdHandler> instance;
    std::shared_ptr<CAdHandler::ListDownloader> downloader;
    std::shared_ptr<CAdHandler::DisplayFactory> factory;
};

inline Installed& Globals()
{
    static Installed installed;
    return installed;
}

template <typename T, typename Read>
T ReadSetting(const wchar_t* key, Read read, T fallback)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return fallback;
    }
    return read(*settings, key);
}

inline std::int32_t ClientIdOfSession()
{
    return ReadSetting<std::int32_t>(
        L"ClientIdOfSession", [](klhelper::ISettings& s, const wchar_t* k) { return s.GetInt(k); },
        0);
}

}  // namespace adhandler
}  // namespace klgui
