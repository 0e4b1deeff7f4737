#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/files/PathComponents.h"
#include "platform/files/Paths.h"
#include "platform/files/PrivateFolders.h"

namespace klplatform
{
namespace
{

// The folders found not trusted in this process, each with the private
// folder made in its place, and the notices not yet taken.
struct Replacements
{
    std::mutex mutex;
    std::map<std::string, std::string> folders;
    std::vector<std::string> notices;
};

Replacements& TheReplacements()
{
    static Replacements replacements;
    return replacements;
}

std::string UserFolderName()
{
    return "kolmarinth-" + std::to_string(geteuid());
}

// `parent` + "/" + `name`, with no doubled slash for the parent "/".
std::string JoinedPath(const std::string& parent, const std::string& name)
{
    return (parent == "/" ? std::string() : parent) + "/" + name;
}

// An environment variable naming an absolute folder, without trailing
// slashes; empty when unset or not absolute.
std::string AbsoluteFolderVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
    {
        return std::string();
    }
    return WithoutTrailingSlashes(value);
}

// Why `path` is not a private folder of the user; empty when it is one.
std::string WhyNotPrivate(const std::string& path)
{
    struct stat status
    {
    };
    if (lstat(path.c_str(), &status) != 0)
    {
        return "it cannot be examined (error " + std::to_string(errno) + ")";
    }
    if (S_ISLNK(status.st_mode))
    {
        return "it is a symbolic link";
    }
    if (!S_ISDIR(status.st_mode))
    {
        return "it is not a folder";
    }
    if (status.st_uid != geteuid())
    {
        return "it belongs to user id " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & 0077) != 0 || (status.st_mode & 0700) != 0700)
    {
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return std::string("its mode is ") + mode + ", not 0700";
    }
    return std::string();
}

std::string TrustedRuntimeFolder();

// The one folder that stands for the untrusted `path` for every process of
// the account, so that the locks in it still keep one instance: the same
// name inside a folder that no other account can have made first, the
// private $XDG_RUNTIME_DIR (unless KL_HOME is set or `path` lies in it),
// else the account's cache folder. Empty, with `error` set to EACCES, when
// that place is not private either: then no folder of the account is safe.
std::string ReplacementFor(const std::string& path, const std::string& why, int& error)
{
    std::string root = KlHome().empty() ? TrustedRuntimeFolder() : std::string();
    if (root.empty() || path.compare(0, root.size() + 1, root + "/") == 0)
    {
        root = ProductFolder(FolderKind::Caches, FolderDomain::User);
        if (root.empty() || !MakeUserOnlyFolder(root, error))
        {
            error = root.empty() ? ENOENT : error;
            return std::string();
        }
    }
    const std::string replacement = root + "/" + LastComponentOf(path);
    if (mkdir(replacement.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        return std::string();
    }
    const std::string whyNotEither = WhyNotPrivate(replacement);
    Replacements& replacements = TheReplacements();
    const std::lock_guard<std::mutex> lock(replacements.mutex);
    const bool first = replacements.folders.emplace(path, replacement).second;
    if (!whyNotEither.empty())
    {
        if (first)
        {
            replacements.notices.push_back("the folder \"" + path + "\" is not trusted (" + why +
                                           ") and neither is its replacement \"" + replacement +
                                           "\" (" + whyNotEither + ")");
        }
        error = EACCES;
        return std::string();
    }
    if (first)
    {
        replacements.notices.push_back("the folder \"" + path + "\" is not trusted (" + why +
                                       "); \"" + replacement + "\" is used instead");
    }
    error = 0;
    return replacement;
}

// Creates the folder when missing and answers it when it is private, else
// its replacement.
std::string EnsurePrivateFolder(const std::string& path, int& error)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        return std::string();
    }
    const std::string why = WhyNotPrivate(path);
    if (!why.empty())
    {
        return ReplacementFor(path, why, error);
    }
    error = 0;
    return path;
}

// Creates `path` and its missing parents (mode 0700), without checking who
// owns them: KL_HOME is the folder the user chose for the instance.
bool MakeFolders(const std::string& path, int& error)
{
    if (path.empty() || path == "/")
    {
        return true;
    }
    struct stat status
    {
    };
    if (stat(path.c_str(), &status) == 0)
    {
        return true;
    }
    if (!MakeFolders(ParentFolderOf(path), error))
    {
        return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = errno;
        return false;
    }
    return true;
}

// $XDG_RUNTIME_DIR when it is set, absolute and private; empty otherwise. A
// runtime folder that is set but not private is said once and passed over.
std::string TrustedRuntimeFolder()
{
    const std::string runtime = AbsoluteFolderVariable("XDG_RUNTIME_DIR");
    if (runtime.empty())
    {
        return runtime;
    }
    const std::string why = WhyNotPrivate(runtime);
    if (why.empty())
    {
        return runtime;
    }
    Replacements& replacements = TheReplacements();
    const std::lock_guard<std::mutex> lock(replacements.mutex);
    // An empty replacement: the folders of the temporary folder are used.
    if (replacements.folders.emplace(runtime, std::string()).second)
    {
        replacements.notices.push_back("the runtime folder \"" + runtime +
                                       "\" (XDG_RUNTIME_DIR) is not trusted (" + why +
                                       "); the temporary folder is used instead");
    }
    return std::string();
}

std::string TemporaryRoot()
{
    const std::string tmpdir = AbsoluteFolderVariable("TMPDIR");
    return tmpdir.empty() ? "/tmp" : tmpdir;
}

}  // namespace

bool IsPrivateFolder(const std::string& path)
{
    return WhyNotPrivate(path).empty();
}

std::string PerUserTemporaryFolder(int& error)
{
    const std::string home = KlHome();
    if (!home.empty())
    {
        const std::string root = JoinedPath(home, "tmp");
        if (!MakeFolders(root, error))
        {
            return std::string();
        }
        return EnsurePrivateFolder(JoinedPath(root, UserFolderName()), error);
    }
    const std::string runtime = TrustedRuntimeFolder();
    const std::string root = runtime.empty() ? TemporaryRoot() : runtime;
    return EnsurePrivateFolder(JoinedPath(root, UserFolderName()), error);
}

std::string PrivateRuntimeFolder(int& error)
{
    if (KlHome().empty())
    {
        const std::string runtime = TrustedRuntimeFolder();
        if (!runtime.empty())
        {
            error = 0;
            return runtime;
        }
    }
    const std::string parent = PerUserTemporaryFolder(error);
    if (parent.empty())
    {
        return parent;
    }
    return PrivateSubfolder(parent, "runtime", error);
}

std::string PrivateSubfolder(const std::string& parent, const std::string& name, int& error)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    {
        error = EINVAL;
        return std::string();
    }
    return EnsurePrivateFolder(JoinedPath(parent, name), error);
}

bool MakeUserOnlyFolder(const std::string& path, int& error)
{
    const std::string folder = WithoutTrailingSlashes(path);
    if (!MakeFolders(folder, error))
    {
        return false;
    }
    struct stat status
    {
    };
    if (lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
        status.st_uid == geteuid() && (status.st_mode & 0077) != 0 &&
        chmod(folder.c_str(), status.st_mode & 0700) != 0)
    {
        error = errno;
        return false;
    }
    error = 0;
    return true;
}

std::vector<std::string> TakeUntrustedFolderNotices()
{
    Replacements& replacements = TheReplacements();
    const std::lock_guard<std::mutex> lock(replacements.mutex);
    std::vector<std::string> notices;
    notices.swap(replacements.notices);
    return notices;
}

}  // namespace klplatform
