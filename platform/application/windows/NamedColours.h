#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace klplatform
{

// A colour as red, green, blue and opacity.
struct RgbaColour
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const RgbaColour& other) const
    {
        return red == other.red && green == other.green && blue == other.blue &&
               alpha == other.alpha;
    }
    bool operator!=(const RgbaColour& other) const { return !(*this == other); }
};

// A colour of the interface by name, with its value on a light and on a
// dark desktop.
struct NamedColour
{
    std::string name;
    RgbaColour light;
    RgbaColour dark;
};

// The named colour: a customised module's own value when it set one, else
// the catalogue's; none for a name the catalogue lacks. Any thread.
std::optional<NamedColour> FindNamedColour(const std::string& name);
// The catalogue's own value, whatever a module set. Any thread.
std::optional<NamedColour> FindCatalogueColour(const std::string& name);
// Every name of the catalogue, sorted.
std::vector<std::string> NamedColourNames();
// A customised module's own colour for that name, on light and dark
// desktops alike; none removes it. Any thread.
void SetNamedColourOverride(const std::string& name, std::optional<RgbaColour> colour);

// A customised module's own picture file (PNG or SVG, an absolute path)
// for a picture name of the catalogue; an empty path removes it. The
// desktop view only reads the file as a picture. Any thread.
void SetPictureFileOverride(const std::string& name, const std::string& path);
// The module's picture file for that name, if it set one. Any thread.
std::optional<std::string> FindPictureFileOverride(const std::string& name);

// A picture or colour name the catalogue lacks, reported once per name
// through the reporter the application installs (its log), else on
// standard error. Installing a reporter starts afresh: it hears every miss
// once, also those told before it came. Any thread.
using CatalogueMissReporter = std::function<void(const std::string& message)>;
void SetCatalogueMissReporter(CatalogueMissReporter reporter);
void ReportCatalogueMiss(const std::string& what, const std::string& name);

}  // namespace klplatform
