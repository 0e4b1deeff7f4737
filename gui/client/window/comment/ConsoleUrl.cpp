#include "gui/client/window/comment/ConsoleUrl.h"

#include <array>
#include <cstdint>
#include <exception>

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsKeys.h"

namespace klgui
{
namespace
{

// Entry 0 is the production console; 1 to 12 the development and preview
// installations.
const std::array<const wchar_t*, 13> kConsoleLabels = {
    L"login", L"dev01", L"dev02",    L"dev03",    L"dev04",    L"dev05",   L"dev06",
    L"dev07", L"dev08", L"preview1", L"preview2", L"preview3", L"preview4"};

std::wstring FormatBase(const std::wstring& pattern, const std::wstring& label)
{
    return (boost::wformat(pattern) % label).str();
}

std::wstring UserSettingText(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return std::wstring();
    }
    try
    {
        return settings->GetString(key);
    }
    catch (const klhelper::CException&)
    {
        return std::wstring();
    }
}

}  // namespace

std::wstring GetConsoleUrlPrefix()
{
    std::uint32_t value = 0;
    if (const auto settings = klshared::GetUserSettings())
    {
        value = static_cast<std::uint32_t>(
            settings->GetInt(klshared::UserSettingsKeys::ConsoleUrlPrefix));
    }
    return kConsoleLabels[value < kConsoleLabels.size() ? value : 0];
}

std::optional<std::wstring> GetConsoleBaseUrl()
{
    const std::wstring pattern = TranslateStringID(L"IDS_CONSOLE_URL_PREFIX");
    try
    {
        return FormatBase(pattern, GetConsoleUrlPrefix());
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(L"Error when formatting MCO URL.", error);
    }
    try
    {
        return FormatBase(pattern, kConsoleLabels[0]);
    }
    catch (const std::exception&)
    {
        return std::nullopt;
    }
}

std::optional<std::wstring> ConsoleUrlWithClientGUID(const std::wstring& clientGUID)
{
    const auto badFormat = []
    {
        klhelper::Log(L"KLCommentPopup::OnCreate: Bad format in url string",
                      klhelper::LogLevelError);
        return std::nullopt;
    };
    const auto base = GetConsoleBaseUrl();
    if (!base)
    {
        return badFormat();
    }
    try
    {
        // Every text is encoded, so that none of them can add or change a
        // parameter of the page.
        const std::wstring address =
            (boost::wformat(*base + TranslateStringID(L"IDS_CONSOLE_COMMENT_DURING_URL_2_P4")) %
             klhelper::URLEncode(clientGUID, true) %
             klhelper::URLEncode(klshared::GetLanguageSetting(), true) %
             klhelper::URLEncode(UserSettingText(klhelper::BaseSettingsKeys::Version), true) %
             klhelper::GetPlatformID())
                .str();
        return address + L"&viewtype=Windows";
    }
    catch (const boost::io::format_error&)
    {
        return badFormat();
    }
}

}  // namespace klgui
