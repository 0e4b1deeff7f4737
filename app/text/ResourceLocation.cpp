#include "app/text/ResourceLocation.h"

#include <cstdlib>
#include <filesystem>

#include "platform/files/ProgramFolders.h"

std::string ResourceLocation::ResourcesFolder()
{
    const char* overridden = std::getenv("KL_RESOURCES_DIR");
    if (overridden != nullptr && *overridden != '\0')
    {
        return overridden;
    }
    const std::string folder = klplatform::RunningProgramFolders().resources;
    return folder.empty() ? std::string("/Resources") : folder;
}

std::string ResourceLocation::ApplicationFolder()
{
    return std::filesystem::path(ResourcesFolder()).lexically_normal().parent_path().string();
}

std::string ResourceLocation::LanguageFolder(const std::string& folder, const std::string& language)
{
    return folder + "/" + language + ".lproj";
}

std::string ResourceLocation::StringsTablePath(const std::string& folder,
                                               const std::string& language)
{
    return LanguageFolder(folder, language) + "/Localizable.strings";
}
