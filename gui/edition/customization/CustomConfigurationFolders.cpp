#include "gui/edition/customization/CustomConfigurationFolders.h"

#include <algorithm>
#include <filesystem>

#include "app/environment/ApplicationSupportPath.h"
#include "core/system/PlatformUtilities.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/PathComponents.h"
#include "platform/files/PrivateFolders.h"

namespace klcustomizable
{
namespace fs = std::filesystem;

namespace
{

constexpr std::size_t kMarkerPrefixLength = 3;

std::string LibraryFolderOf(const std::string& bundlePath)
{
    return (fs::path(bundlePath) / "Contents" / "Library").lexically_normal().string();
}

// The text after `prefix` when `text` starts with it and goes on.
std::optional<std::string> AfterPrefix(const std::string& text, const char* prefix)
{
    if (text.size() > kMarkerPrefixLength && text.compare(0, kMarkerPrefixLength, prefix) == 0)
    {
        return text.substr(kMarkerPrefixLength);
    }
    return std::nullopt;
}

// The last qualifying entry of the bundle's library folder. Directory order
// is arbitrary on Linux, so the names are taken in sorted order.
std::optional<std::string> MarkerEntry(const std::string& bundlePath, const char* prefix)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(LibraryFolderOf(bundlePath), error), end;
         !error && entry != end; entry.increment(error))
    {
        names.push_back(entry->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::optional<std::string> found;
    for (const auto& name : names)
    {
        if (auto value = AfterPrefix(name, prefix))
        {
            found = std::move(value);
        }
    }
    return found;
}

}  // namespace

std::optional<std::string> CustomConfigurationId(const std::string& bundlePath)
{
    if (auto id = MarkerEntry(bundlePath, "idc"))
    {
        return id;
    }
    if (const auto attribute = klplatform::ExtendedAttribute(bundlePath, kConfigurationIdAttribute))
    {
        return AfterPrefix(*attribute, "idc");
    }
    return std::nullopt;
}

std::optional<std::string> SupportSessionCode(const std::string& bundlePath)
{
    return MarkerEntry(bundlePath, "ids");
}

bool IsUsableConfigurationId(const std::string& id)
{
    return !id.empty() && id != "." && id != ".." &&
           id.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::vector<std::string> CustomConfigurationPaths(const std::string& id,
                                                  const std::string& bundlePath, bool writeSafeOnly)
{
    std::vector<std::string> folders;
    if (!writeSafeOnly)
    {
        folders.push_back(LibraryFolderOf(bundlePath));
    }
    if (!id.empty() && !IsUsableConfigurationId(id))
    {
        return folders;
    }
    fs::path userFolder = fs::path(ApplicationSupportPath::ApplicationSupportPathWithBundle(
                              klplatform::WithoutTrailingSlashes(bundlePath), std::nullopt)) /
                          "Custom Configurations";
    if (!id.empty())
    {
        userFolder /= id;
    }
    if (klhelper::GetUID() != 0)
    {
        // The user's data folder is the user's alone (mode 0700).
        int error = 0;
        klplatform::MakeUserOnlyFolder(ApplicationSupportPath::UserApplicationSupportFolder(),
                                       error);
    }
    std::error_code ignored;
    fs::create_directories(userFolder, ignored);
    folders.push_back(userFolder.string());
    return folders;
}

}  // namespace klcustomizable
