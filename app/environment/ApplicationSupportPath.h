#pragma once

#include <optional>
#include <string>

// Where the application keeps its per-user files: the application-support
// folder of the user the program serves ("~/.local/share/kolmarinth", see
// platform/files/Paths.h), followed by the bundle's display name. For a
// process running as root that user is the console user (a root process
// named "Kolmarinth_Desktop" uses the temporary directory). Any thread;
// nothing is created on disk.
class ApplicationSupportPath
{
public:
    // The application's own folder: the product's application-support folder
    // itself, which already names the product ("…/Kolmarinth" inside the
    // temporary directory of the desktop process).
    static std::string ApplicationSupportPathForApp();
    // The folder of a bundle: `displayName` when it has one, else the last
    // component of `bundlePath` without its extension, inside the folder
    // below (the application's own bundle as for ApplicationSupportPathForApp).
    static std::string ApplicationSupportPathWithBundle(
        const std::string& bundlePath, const std::optional<std::string>& displayName);
    // The application-support folder itself, without a bundle's component.
    static std::string UserApplicationSupportFolder();
};
