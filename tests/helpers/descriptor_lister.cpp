// A program that tests start to see what a started program inherits: it
// writes the numbers of its open descriptors, one a line in ascending order,
// to the file its first argument names, through a temporary file renamed
// into place, so that a reader sees either nothing or every line. The
// descriptor it reads the list through is left out.

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        return 2;
    }
    DIR* folder = opendir("/proc/self/fd");
    if (!folder)
    {
        return 1;
    }
    std::set<long> open;
    while (const dirent* entry = readdir(folder))
    {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && number != dirfd(folder))
        {
            open.insert(number);
        }
    }
    closedir(folder);
    const std::string target = argv[1];
    const std::string temporary = target + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "we");
    if (!file)
    {
        return 1;
    }
    for (const long number : open)
    {
        std::fprintf(file, "%ld\n", number);
    }
    if (std::fclose(file) != 0)
    {
        return 1;
    }
    return std::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : 1;
}
