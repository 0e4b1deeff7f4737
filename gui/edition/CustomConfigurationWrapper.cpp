#include "gui/edition/CustomConfigurationWrapper.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/customization/CustomConfigurationJson.h"
#include "gui/edition/customization/ICustomConfiguration.h"

namespace klgui
{
namespace
{

std::optional<std::wstring> NonEmpty(std::wstring text)
{
    if (text.empty())
    {
        return std::nullopt;
    }
    return text;
}

}  // namespace

std::shared_ptr<CustomConfigurationWrapper> CustomConfigurationWrapper::WithConfigurationId(
    const std::wstring& configurationId, const std::string& bundlePath)
{
    if (configurationId.empty())
    {
        return nullptr;
    }
    std::vector<std::wstring> folders;
    for (const std::string& folder : klcustomizable::CustomConfigurationPaths(
             klhelper::WStringToUtf8(configurationId), bundlePath, false))
    {
        folders.push_back(klhelper::Utf8ToWString(folder));
    }
    auto configuration = klcustomizable::LoadNewestCustomConfiguration(
        folders, klcustomizable::AcceptedModules(), false);
    if (!configuration)
    {
        return nullptr;
    }
    return std::make_shared<CustomConfigurationWrapper>(std::move(configuration));
}

CustomConfigurationWrapper::CustomConfigurationWrapper(
    std::shared_ptr<klcustomizable::ICustomConfiguration> configuration)
    : m_configuration(std::move(configuration))
{
}

std::optional<std::wstring> CustomConfigurationWrapper::StringForPropertyId(unsigned id) const
{
    return NonEmpty(m_configuration->GetStringProperty(static_cast<int>(id)));
}

std::optional<std::wstring> CustomConfigurationWrapper::EncryptedStringForPropertyId(
    unsigned id) const
{
    return NonEmpty(m_configuration->GetEncryptedStringProperty(static_cast<int>(id)));
}

bool CustomConfigurationWrapper::BoolForPropertyId(unsigned id) const
{
    return m_configuration->GetBoolProperty(static_cast<int>(id));
}

int CustomConfigurationWrapper::IntegerForPropertyId(unsigned id) const
{
    return m_configuration->GetIntProperty(static_cast<int>(id));
}

std::optional<std::wstring> CustomConfigurationWrapper::Disclaimer() const
{
    std::ifstream file(klhelper::WStringToUtf8(m_configuration->GetDisclaimerFilePath()),
                       std::ios::binary);
    if (!file)
    {
        return std::nullopt;
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    if (file.bad())
    {
        return std::nullopt;
    }
    return klhelper::Utf8ToWString(content);
}

std::optional<ModuleImage> CustomConfigurationWrapper::Logo() const
{
    return ModuleImage::AtPath(klhelper::WStringToUtf8(m_configuration->GetLogoFilePath()));
}

}  // namespace klgui
