#include "gui/edition/CustomConfigurationUpdaterGUI.h"

#include "core/logging/Logging.h"

namespace klgui
{

void CustomConfigurationUpdaterGUI::UpdateConfigurationIfRequired(
    const std::wstring& configurationId)
{
    if (configurationId.empty())
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CustomConfigurationUpdaterGUI: configuration %1% cannot be "
                                      L"updated here") %
                      configurationId,
                  klhelper::LogLevelWarning);
}

}  // namespace klgui
