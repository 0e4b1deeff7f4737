#pragma once

#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace kltest
{

// The descriptors this process holds now, from /proc/self/fd (without the
// one the listing itself reads through).
inline std::set<int> OpenDescriptors()
{
    std::set<int> open;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
    {
        return open;
    }
    while (const dirent* entry = readdir(folder))
    {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && number != dirfd(folder))
        {
            open.insert(static_cast<int>(number));
        }
    }
    closedir(folder);
    return open;
}

// The descriptors opened since `before` was taken that a program started
// now would inherit: those without close-on-exec.
inline std::vector<int> InheritableSince(const std::set<int>& before)
{
    std::vector<int> inheritable;
    for (const int descriptor : OpenDescriptors())
    {
        const int flags = ::fcntl(descriptor, F_GETFD);
        if (before.count(descriptor) == 0 && flags >= 0 && (flags & FD_CLOEXEC) == 0)
        {
            inheritable.push_back(descriptor);
        }
    }
    return inheritable;
}

}  // namespace kltest
