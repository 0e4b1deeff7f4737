#pragma once

#include "core/threads/ProcessWideInstance.h"

#include <string>
#include <vector>

namespace klgui
{

// The start-up update of a customised module's configuration.
class CustomConfigurationUpdaterGUI
    : public klhelper::ProcessWideInstance<CustomConfigurationUpdaterGUI>
{
public:
    // The configuration servers; `appendDefault` adds the built-in one.
    void SetServers(std::vector<std::wstring> servers, bool appendDefault)
    {
        m_servers = std::move(servers);
        m_appendDefault = appendDefault;
    }
    // Updates the configuration of the given id; an empty id (this program
    // has no customised configuration) does nothing.
    void UpdateConfigurationIfRequired(const std::wstring& configurationId);

private:
    std::vector<std::wstring> m_servers;
    bool m_appendDefault = false;
};

}  // namespace klgui
