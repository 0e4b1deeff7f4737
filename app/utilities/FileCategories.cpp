#include "app/utilities/FileCategories.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include <filesystem>

#include "platform/files/DownloadFolder.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/files/PathComponents.h"
#include "platform/files/Paths.h"
#include "platform/user/ConsoleUser.h"
#include "platform/user/UserHome.h"

namespace fs = std::filesystem;

std::string DownloadPath()
{
    return klplatform::DownloadFolder();
}

std::string CachesPath()
{
    if (::getuid() == 0)
    {
        const int consoleUser = klplatform::ConsoleUserId();
        if (consoleUser > 0)
        {
            const std::string home =
                klplatform::HomeDirectoryOfUser(static_cast<unsigned>(consoleUser));
            if (!home.empty())
            {
                return klplatform::ProductFolderUnderHome(klplatform::FolderKind::Caches, home);
            }
        }
    }
    return klplatform::ProductFolder(klplatform::FolderKind::Caches,
                                     klplatform::FolderDomain::User);
}

std::string AvailableFilePathWithName(const std::string& name, const std::string& extension,
                                      const std::string& folder)
{
    const auto candidate = [&](const std::string& base)
    {
        return klplatform::AppendPathComponent(folder,
                                               extension.empty() ? base : base + "." + extension);
    };
    std::string path = candidate(name);
    std::error_code error;
    for (unsigned long long number = 2; fs::exists(fs::symlink_status(path, error)); ++number)
    {
        path = candidate(name + " " + std::to_string(number));
    }
    return path;
}

void ShowProgress(float progress, const std::string& path)
{
    if (std::fabs(progress - 1.0f) < std::numeric_limits<float>::epsilon())
    {
        ::removexattr(path.c_str(), kProgressAttribute);
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(progress));
    klplatform::SetExtendedAttribute(path, kProgressAttribute, text);
}
