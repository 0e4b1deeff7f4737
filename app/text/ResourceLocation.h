#pragma once

#include <string>

// Where the application's resources are: the folder "Resources" next to the
// executable, or the folder that KL_RESOURCES_DIR names (tests and runs from
// the source tree set it). The application folder is the folder that holds
// the resources. Read at every call; any thread.
class ResourceLocation
{
public:
    static std::string ResourcesFolder();
    static std::string ApplicationFolder();
    // "<folder>/<language>.lproj/Localizable.strings".
    static std::string StringsTablePath(const std::string& folder, const std::string& language);
    static std::string LanguageFolder(const std::string& folder, const std::string& language);
};
