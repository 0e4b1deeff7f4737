#include "app/environment/AboutInformation.h"

#include <boost/format.hpp>

#include "app/text/TranslateStringID.h"
#include "core/system/SystemInformation.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

AboutInformation GetAboutInformation()
{
    AboutInformation information;
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return information;
    }
    boost::wformat format(TranslateStringID(L"IDS_VERSION_DATE"));
    // A translation with fewer or more placeholders is shown as it is.
    format.exceptions(boost::io::all_error_bits ^
                      (boost::io::too_many_args_bit | boost::io::too_few_args_bit));
    const std::wstring versionDate =
        (format % settings->GetString(L"Version") % settings->GetString(L"Build_Time")).str();
    const std::size_t lineBreak = versionDate.find(L'\n');
    information.versionText = versionDate.substr(0, lineBreak);
    if (lineBreak != std::wstring::npos)
    {
        information.dateText = versionDate.substr(lineBreak + 1);
    }
    const bool terminalServer = klhelper::IsTerminalServerMode();
    information.ownIdText = std::to_wstring(
        settings->GetInt(terminalServer ? L"ClientIDOfTSUser" : L"ClientIdOfSession"));
    if (terminalServer)
    {
        information.serverIdText = std::to_wstring(settings->GetInt(L"ClientIDOfServer"));
    }
    return information;
}
