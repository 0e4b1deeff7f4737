#include "platform/application/windows/NamedColours.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace klplatform
{
namespace
{

struct CatalogueState
{
    std::mutex mutex;
    std::map<std::string, RgbaColour> overrides;
    std::set<std::string> reported;
    CatalogueMissReporter reporter;
};

CatalogueState& CatalogueMisses()
{
    static auto* state = new CatalogueState;
    return *state;
}

const std::map<std::string, NamedColour>& Catalogue()
{
    static const auto* catalogue = []
    {
        auto* colours = new std::map<std::string, NamedColour>;
        return colours;
    }();
    return *catalogue;
}

}  // namespace

std::optional<NamedColour> FindNamedColour(const std::string& name)
{
    {
        CatalogueState& state = CatalogueMisses();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (const auto own = state.overrides.find(name); own != state.overrides.end())
        {
            return NamedColour{name, own->second, own->second};
        }
    }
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
    CatalogueState& state = CatalogueMisses();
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

void SetCatalogueMissReporter(CatalogueMissReporter reporter)
{
    CatalogueState& state = CatalogueMisses();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.reporter = std::move(reporter);
}

void ReportCatalogueMiss(const std::string& what, const std::string& name)
{
    CatalogueState& state = CatalogueMisses();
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
