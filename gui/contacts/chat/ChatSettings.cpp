#include "gui/contacts/chat/ChatSettings.h"

#include <cstdint>
#include <exception>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klguibackend
{
namespace ChatLogic
{
namespace
{

template <typename Value, typename Read>
Value ReadChatSetting(const wchar_t* key, Read read)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return Value();
    }
    try
    {
        return read(*settings, key);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"ChatSettings: setting %1% not readable: %2%") % key %
                          error.what(),
                      klhelper::LogLevelWarning);
        return Value();
    }
}

}  // namespace

bool ReadChatBool(const wchar_t* key)
{
    return ReadChatSetting<bool>(key, [](klhelper::ISettings& settings, const wchar_t* name)
                                 { return settings.GetBool(name); });
}

int ReadChatInt(const wchar_t* key)
{
    return ReadChatSetting<int>(key, [](klhelper::ISettings& settings, const wchar_t* name)
                                { return settings.GetInt(name); });
}

std::wstring ReadChatString(const wchar_t* key)
{
    return ReadChatSetting<std::wstring>(key, [](klhelper::ISettings& settings, const wchar_t* name)
                                         { return settings.GetString(name); });
}

std::uint32_t GetOwnQuorlixId()
{
    const bool tsUser =
        klhelper::IsTerminalServerMode() && !ReadChatBool(L"MultiUserSupportActivated");
    return static_cast<std::uint32_t>(
        ReadChatInt(tsUser ? L"ClientIDOfTSUser" : L"ClientIdOfSession"));
}

}  // namespace ChatLogic
}  // namespace klguibackend
