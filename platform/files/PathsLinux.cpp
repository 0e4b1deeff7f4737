#include <stdlib.h>

#include "platform/files/PathComponents.h"
#include "platform/files/Paths.h"
#include "platform/user/UserInfo.h"

namespace klplatform
{
namespace
{

constexpr const char* kProductFolderName = "kolmarinth";

// Where each kind of folder lies (see Paths.h): the XDG variable and its
// default below the home folder, and the machine-wide parent below "/".
struct FolderPlace
{
    FolderKind kind;
    const char* xdgVariable;
    const char* userDefault;
    const char* machineParent;
};

constexpr FolderPlace kFolderPlaces[] = {
    {FolderKind::Preferences, "XDG_CONFIG_HOME", ".config", "etc"},
    {FolderKind::Logs, "XDG_STATE_HOME", ".local/state", "var/log"},
    {FolderKind::ApplicationSupport, "XDG_DATA_HOME", ".local/share", "var/lib"},
    {FolderKind::Caches, "XDG_CACHE_HOME", ".cache", "var/cache"},
};

const FolderPlace& PlaceOf(FolderKind kind)
{
    for (const FolderPlace& place : kFolderPlaces)
    {
        if (place.kind == kind)
        {
            return place;
        }
    }
    return kFolderPlaces[0];  // unreachable: the table names every kind
}

std::string EnvironmentValue(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// `parent` + "/" + `name`, with no doubled slash for the parent "/".
std::string Join(const std::string& parent, const std::string& name)
{
    return (parent == "/" ? std::string() : parent) + "/" + name;
}

std::string ProductFolderIn(const std::string& base)
{
    return base.empty() ? base : Join(base, kProductFolderName);
}

}  // namespace

std::string KlHome()
{
    return WithoutTrailingSlashes(EnvironmentValue("KL_HOME"));
}

std::string HomeRoot()
{
    const std::string klHome = KlHome();
    if (!klHome.empty())
    {
        return klHome;
    }
    // $HOME passes the test of the XDG variables: set, and an absolute path.
    const std::string home = XdgBaseFolder("HOME", std::string());
    if (!home.empty())
    {
        return home;
    }
    return WithoutTrailingSlashes(UserInfo::Create()->HomeDirectory());
}

std::string XdgBaseFolder(const char* variable, const std::string& fallback)
{
    const std::string value = EnvironmentValue(variable);
    if (value.empty() || value.front() != '/')
    {
        return fallback;
    }
    return WithoutTrailingSlashes(value);
}

std::string ProductFolder(FolderKind kind, FolderDomain domain)
{
    const FolderPlace& place = PlaceOf(kind);
    const std::string klHome = KlHome();
    if (domain == FolderDomain::Machine)
    {
        const std::string root = klHome.empty() ? "/" : klHome;
        return ProductFolderIn(Join(root, place.machineParent));
    }
    const std::string home = HomeRoot();
    const std::string fallback = home.empty() ? home : Join(home, place.userDefault);
    if (!klHome.empty())
    {
        return ProductFolderIn(fallback);
    }
    return ProductFolderIn(XdgBaseFolder(place.xdgVariable, fallback));
}

std::string ProductFolderUnderHome(FolderKind kind, const std::string& home)
{
    if (!KlHome().empty())
    {
        return ProductFolder(kind, FolderDomain::User);
    }
    const std::string folder = WithoutTrailingSlashes(home);
    return folder.empty() ? folder : ProductFolderIn(Join(folder, PlaceOf(kind).userDefault));
}

}  // namespace klplatform
