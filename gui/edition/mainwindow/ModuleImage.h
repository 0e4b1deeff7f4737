#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klgui
{

// An image the interface shows: one of the application's named images, or a
// file with its representations (the file, then its "@2x" variant when one
// lies beside it). A plain value; any thread.
struct ModuleImage
{
    std::string name;
    std::vector<std::string> representations;

    static ModuleImage Named(std::string imageName);
    // The image of the file at `path`; none for an empty path or a missing
    // file.
    static std::optional<ModuleImage> AtPath(const std::string& path);

    bool operator==(const ModuleImage& other) const
    {
        return name == other.name && representations == other.representations;
    }
};

}  // namespace klgui
