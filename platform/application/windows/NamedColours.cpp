#include "platform/application/windows/NamedColours.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace klplatform
{
namespace
{

// What the running program set and reported: the module's overrides and the
// misses already told, shared by every thread.
struct CatalogueState
{
    std::mutex mutex;
    std::map<std::string, RgbaColour> overrides;
    std::map<std::string, std::string> pictureFiles;
    std::set<std::string> reported;
    CatalogueMissReporter reporter;
};

CatalogueState& SharedCatalogueState()
{
    static auto* state = new CatalogueState;
    return *state;
}

// A colour written as 0xRRGGBBAA.
struct CatalogueEntry
{
    const char* name;
    std::uint32_t light;
    std::uint32_t dark;
};

// Every colour the interface names. The light values are the interface's
// own; the dark ones keep each colour's role on a dark desktop (texts turn
// light, fills dark, the status lights and accents a little brighter).
constexpr CatalogueEntry kCatalogue[] = {
    {"KLColorStausOKColor", 0x2eb84bff, 0x3fcf5eff},
    {"KLColorStausTryColor", 0xf2b705ff, 0xffc82eff},
    {"KLColorStausFailedColor", 0xd93025ff, 0xff5449ff},
    {"KLColorBuddyListMouseOverFillColor", 0xe8f0fbff, 0x24344aff},
    {"KLColorBuddyListMouseOverBorderColor", 0xa7c1e6ff, 0x4a6a96ff},
    {"KLColorBuddyListArrowBorderColor", 0x8a8a8aff, 0x9a9a9aff},
    // The platform's fixed white and light grey, which cells draw with.
    {"SystemWhiteColor", 0xffffffff, 0xffffffff},
    {"SystemLightGrayColor", 0xaaaaaaff, 0xaaaaaaff},
    {"KLColorApplicationSelectionBackgroundColor", 0xffffff1a, 0xffffff26},
    {"KLColorApplicationSelectionColor", 0x1d6fd6ff, 0x4c97f0ff},
    // Behind the frames of a video view, on either desktop.
    {"KLColorWidgetVideoClearColor", 0x1e1e1eff, 0x1e1e1eff},
    // The video widget's box behind its tiles, dark as a call is.
    {"KLColorWidgetVideoBackgroundColor", 0x2b2f36ff, 0x1b1d21ff},
    // A level meter's lit part and the track it runs in.
    {"KLColorLevelMeterFillColor", 0x2fa84fff, 0x34c759ff},
    {"KLColorLevelMeterTrackColor", 0xdfe3e8ff, 0x3a3d42ff},
    // A video tile's state under its picture.
    // A video tile's name on the picture and the dark band behind it, which
    // lets the picture show through.
    {"KLColorWidgetVideoNameOnPictureColor", 0xffffffff, 0xffffffff},
    {"KLColorWidgetVideoNameBandColor", 0x0000008c, 0x0000008c},
    {"KLColorWidgetVideoStateColor", 0x6b7280ff, 0xa0a7b2ff},
    // A side-panel widget's section: its background, its header's title,
    // and the title while the header flashes.
    {"KLColorWidgetDefaultBackgroundColor", 0xf7f7f7ff, 0x262626ff},
    {"KLColorWidgetHeaderTextDefaultColor", 0x3c4350ff, 0xe1e3e6ff},
    {"KLColorWidgetHeaderFlashColor", 0x0e6eceff, 0x4c97f0ff},
    // A row of the participant list: clear, with a fine frame.
    {"KLColorWidgetAudioConferenceDividerColor", 0xe1e3e6ff, 0x3a3f47ff},
    {"KLColorWidgetSessionListRowFillColor", 0xffffff00, 0x26262600},
    {"KLColorWidgetSessionListRowBorderColor", 0xe1e3e6ff, 0x3a3f47ff},
    {"KLColorTextColor", 0x333333ff, 0xe6e6e6ff},
    // A text chat: the header of a message and the message; the chat
    // widget's headers of received and of own messages.
    {"KLColorChatHeaderColor", 0x6b7280ff, 0xa0a7b2ff},
    {"KLColorChatMessageColor", 0x333333ff, 0xe6e6e6ff},
    {"KLColorChatReceivedHeaderColor", 0xdf6900ff, 0xff8a2bff},
    {"KLColorChatSentHeaderColor", 0x00b357ff, 0x2fd47aff},
    {"KLColorDefaultWindowBackgroundColor", 0xecececff, 0x2b2b2bff},
    {"KLColorIdRunnerTextColor", 0x6b7280ff, 0xa0a7b2ff},
    // The support module's header and ID, plain and customised.
    {"KLModuleHeaderTextColor", 0xffffffff, 0xffffffff},
    {"KLModuleCustomHeaderTextColor", 0x333333ff, 0xe6e6e6ff},
    {"KLModuleHeaderBoxBackgoundColor", 0x0e6eceff, 0x0b58a5ff},
    {"KLModuleCustomHeaderBoxBackgoundColor", 0xf7f7f7ff, 0x323232ff},
    {"KLModuleHeaderBoxBorderColor", 0x0b58a5ff, 0x084280ff},
    {"KLModuleCustomHeaderBoxBorderColor", 0xc8c8c8ff, 0x4a4a4aff},
    {"KLModuleIDColor", 0x0e6eceff, 0x4c97f0ff},
    {"KLModuleCustomIDColor", 0x333333ff, 0xe6e6e6ff},
};

constexpr RgbaColour FromRgba(std::uint32_t value)
{
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

const std::map<std::string, NamedColour>& Catalogue()
{
    static const auto* catalogue = []
    {
        auto* colours = new std::map<std::string, NamedColour>;
        for (const CatalogueEntry& entry : kCatalogue)
        {
            colours->emplace(entry.name,
                             NamedColour{entry.name, FromRgba(entry.light), FromRgba(entry.dark)});
        }
        return colours;
    }();
    return *catalogue;
}

}  // namespace

std::optional<NamedColour> FindNamedColour(const std::string& name)
{
    {
        CatalogueState& state = SharedCatalogueState();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (const auto own = state.overrides.find(name); own != state.overrides.end())
        {
            return NamedColour{name, own->second, own->second};
        }
    }
    return FindCatalogueColour(name);
}

std::optional<NamedColour> FindCatalogueColour(const std::string& name)
{
    const auto found = Catalogue().find(name);
    if (found == Catalogue().end())
    {
        return std::nullopt;
    }
    return found->second;
}

std::vector<std::string> NamedColourNames()
{
    std::vector<std::string> names;
    for (const auto& [name, colour] : Catalogue())
    {
        names.push_back(name);
    }
    return names;
}

void SetNamedColourOverride(const std::string& name, std::optional<RgbaColour> colour)
{
    CatalogueState& state = SharedCatalogueState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (colour)
    {
        state.overrides[name] = *colour;
    }
    else
    {
        state.overrides.erase(name);
    }
}

void SetPictureFileOverride(const std::string& name, const std::string& path)
{
    CatalogueState& state = SharedCatalogueState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (path.empty())
    {
        state.pictureFiles.erase(name);
    }
    else
    {
        state.pictureFiles[name] = path;
    }
}

std::optional<std::string> FindPictureFileOverride(const std::string& name)
{
    CatalogueState& state = SharedCatalogueState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const auto found = state.pictureFiles.find(name);
    if (found == state.pictureFiles.end())
    {
        return std::nullopt;
    }
    return found->second;
}

void SetCatalogueMissReporter(CatalogueMissReporter reporter)
{
    CatalogueState& state = SharedCatalogueState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.reporter = std::move(reporter);
    state.reported.clear();
}

void ReportCatalogueMiss(const std::string& what, const std::string& name)
{
    CatalogueState& state = SharedCatalogueState();
    CatalogueMissReporter reporter;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.reported.insert(what + "\n" + name).second)
        {
            return;
        }
        reporter = state.reporter;
    }
    const std::string message = "The catalogue has no " + what + " \"" + name + "\"";
    if (reporter)
    {
        reporter(message);
    }
    else
    {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

}  // namespace klplatform
