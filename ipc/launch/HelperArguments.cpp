#include "ipc/launch/HelperArguments.h"

#include <string>

#include "settings/plist/PlistValue.h"
#include "settings/plist/PlistXml.h"

namespace klinterprocessbase
{
namespace
{

using klhelper::PlistValue;
using Flags = klplatform::HelperArgumentFlags;

struct FlagForm
{
    bool Flags::*flag;
    const char* archiveKey;
    const char* option;  // null: not one of the command line's fixed options
};

// The twelve flags in declaration order with their archive keys; the host
// flag travels under "isHost".
const FlagForm kFlagForms[] = {
    {&Flags::deleteOverrides, "deleteOverrides", kHelperOptionDeleteOverrides},
    {&Flags::updateLaunchPropertyLists, "updateLaunchPropertyLists", nullptr},
    {&Flags::launchPropertyListValue, "launchPropertyListValue", nullptr},
    {&Flags::loadDaemon, "loadDaemon", kHelperOptionLoadDaemon},
    {&Flags::startAppAsProcess, "startAppAsProcess", kHelperOptionStartApp},
    {&Flags::waitForServiceTermination, "waitForServiceTermination", kHelperOptionWait},
    {&Flags::uninstall, "uninstall", kHelperOptionUninstall},
    {&Flags::deletePreferences, "deletePreferences", kHelperOptionDeletePreferences},
    {&Flags::host, "isHost", kHelperOptionIsHost},
    {&Flags::addAuthPluginMechanism, "addAuthPluginMechanism", kHelperOptionAddAuthPluginMechanism},
    {&Flags::removeAuthPluginMechanism, "removeAuthPluginMechanism",
     kHelperOptionRemoveAuthPluginMechanism},
    {&Flags::deleteAuthPlugin, "deleteAuthPlugin", kHelperOptionDeleteAuthPlugin},
};

constexpr const char* kBundlePathKey = "bundlePath";
constexpr const char* kBundleUrlKey = "bundleURL";

std::string Option(const char* word)
{
    return std::string("-") + word;
}

const char* YesNo(bool value)
{
    return value ? "YES" : "NO";
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace

std::vector<std::string> HelperArguments::ArgumentsAsArray() const
{
    std::vector<std::string> arguments;
    for (const FlagForm& form : kFlagForms)
    {
        if (form.option)
        {
            arguments.push_back(Option(form.option));
            arguments.push_back(YesNo(m_flags.*form.flag));
        }
    }
    if (!m_bundlePath.empty())
    {
        arguments.push_back(Option(kHelperOptionBundlePath));
        arguments.push_back(m_bundlePath);
    }
    if (m_flags.updateLaunchPropertyLists)
    {
        arguments.push_back(Option(kHelperOptionSetPropertyList));
        arguments.push_back(YesNo(m_flags.launchPropertyListValue));
    }
    return arguments;
}

std::vector<std::uint8_t> HelperArguments::EncodeWithCoder() const
{
    PlistValue archive = PlistValue::Dictionary();
    auto& entries = archive.MutableDictionary();
    for (const FlagForm& form : kFlagForms)
    {
        entries[form.archiveKey] = PlistValue::Boolean(m_flags.*form.flag);
    }
    if (!m_bundlePath.empty())
    {
        entries[kBundlePathKey] = PlistValue::String(m_bundlePath);
    }
    return Bytes(klhelper::WritePlistXml(archive));
}

std::optional<HelperArguments> HelperArguments::InitWithCoder(
    const std::vector<std::uint8_t>& archive)
{
    PlistValue value;
    std::string error;
    if (!klhelper::ParsePlistXml(std::string(archive.begin(), archive.end()), value, error) ||
        !value.Is(PlistValue::Type::Dictionary))
    {
        return std::nullopt;
    }
    const auto& entries = value.DictionaryValue();
    HelperArguments decoded;
    for (const FlagForm& form : kFlagForms)
    {
        const auto found = entries.find(form.archiveKey);
        if (found == entries.end())
        {
            continue;
        }
        if (!found->second.Is(PlistValue::Type::Boolean))
        {
            return std::nullopt;
        }
        decoded.m_flags.*form.flag = found->second.BooleanValue();
    }
    const auto path = entries.find(kBundlePathKey);
    if (path != entries.end())
    {
        if (!path->second.Is(PlistValue::Type::String))
        {
            return std::nullopt;
        }
        decoded.m_bundlePath = path->second.StringValue();
    }
    return decoded;
}

bool HelperArguments::operator==(const HelperArguments& other) const
{
    for (const FlagForm& form : kFlagForms)
    {
        if (m_flags.*form.flag != other.m_flags.*form.flag)
        {
            return false;
        }
    }
    return m_bundlePath == other.m_bundlePath;
}

HelperArguments MakeHelperArguments(const klplatform::HelperArgumentFlags& flags)
{
    return HelperArguments(flags);
}

std::vector<std::uint8_t> ArchiveBundleUrl(const std::string& bundlePath)
{
    std::string url = "file://" + bundlePath;
    if (url.back() != '/')
    {
        url += '/';
    }
    PlistValue archive = PlistValue::Dictionary();
    archive.MutableDictionary()[kBundleUrlKey] = PlistValue::String(url);
    return Bytes(klhelper::WritePlistXml(archive));
}

}  // namespace klinterprocessbase
