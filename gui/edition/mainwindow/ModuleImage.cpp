#include "gui/edition/mainwindow/ModuleImage.h"

#include <filesystem>

namespace klgui
{

ModuleImage ModuleImage::Named(std::string imageName)
{
    ModuleImage image;
    image.name = std::move(imageName);
    return image;
}

std::optional<ModuleImage> ModuleImage::AtPath(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
    {
        return std::nullopt;
    }
    ModuleImage image;
    image.representations.push_back(path);
    // "logo.png" has its double-resolution variant in "logo@2x.png".
    const fs::path file(path);
    const fs::path highResolution =
        file.parent_path() / (file.stem().string() + "@2x" + file.extension().string());
    if (fs::is_regular_file(highResolution, error))
    {
        image.representations.push_back(highResolution.string());
    }
    return image;
}

}  // namespace klgui
