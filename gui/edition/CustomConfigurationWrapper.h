#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gui/edition/mainwindow/ModuleImage.h"

namespace klcustomizable
{
class ICustomConfiguration;
}

namespace klgui
{

// The newest stored configuration of a customised module's id, as the
// windows read it: properties by id, the disclaimer text and the logo.
// Main thread.
class CustomConfigurationWrapper
{
public:
    // The wrapper of the id's newest configuration among the folders of
    // the bundle (delivered and per-user); none when no configuration loads
    // (or the id is empty).
    static std::shared_ptr<CustomConfigurationWrapper> WithConfigurationId(
        const std::wstring& configurationId, const std::string& bundlePath);

    explicit CustomConfigurationWrapper(
        std::shared_ptr<klcustomizable::ICustomConfiguration> configuration);

    const std::shared_ptr<klcustomizable::ICustomConfiguration>& GetCustomConfiguration() const
    {
        return m_configuration;
    }
    // The text property; none when it is empty.
    std::optional<std::wstring> StringForPropertyId(unsigned id) const;
    std::optional<std::wstring> EncryptedStringForPropertyId(unsigned id) const;
    bool BoolForPropertyId(unsigned id) const;
    int IntegerForPropertyId(unsigned id) const;
    // The content of the configuration's disclaimer file (UTF-8); none when
    // it is missing or unreadable.
    std::optional<std::wstring> Disclaimer() const;
    std::optional<ModuleImage> Logo() const;

private:
    const std::shared_ptr<klcustomizable::ICustomConfiguration> m_configuration;
};

}  // namespace klgui
