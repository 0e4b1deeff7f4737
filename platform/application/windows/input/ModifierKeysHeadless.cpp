#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>

#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/input/ModifierKeys.h"

namespace klplatform
{
namespace
{

struct ModifierKeyName
{
    const char* name;
    std::uint32_t flag;
};

constexpr ModifierKeyName kModifierKeyNames[] = {
    {"shift", kShiftKeyFlag},
    {"control", kControlKeyFlag},
    {"option", kOptionKeyFlag},
    {"command", kCommandKeyFlag},
};

std::atomic<std::uint32_t> g_heldModifierFlags{0};

}  // namespace

std::uint32_t HeldModifierFlags()
{
    return g_heldModifierFlags.load();
}

void SetHeldModifierFlags(std::uint32_t flags)
{
    if (g_heldModifierFlags.exchange(flags) != flags)
    {
        PrintModifierKeys(ModifierKeyNames(flags));
    }
}

std::string ModifierKeyNames(std::uint32_t flags)
{
    std::string names;
    for (const ModifierKeyName& key : kModifierKeyNames)
    {
        if ((flags & key.flag) != 0)
        {
            names += (names.empty() ? "" : " ") + std::string(key.name);
        }
    }
    return names.empty() ? "none" : names;
}

std::optional<std::uint32_t> ParseModifierKeyNames(const std::string& names)
{
    std::istringstream words(names);
    std::string word;
    std::uint32_t flags = 0;
    bool none = false;
    int count = 0;
    while (words >> word)
    {
        ++count;
        std::transform(word.begin(), word.end(), word.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (word == "none")
        {
            none = true;
            continue;
        }
        const auto* key =
            std::find_if(std::begin(kModifierKeyNames), std::end(kModifierKeyNames),
                         [&word](const ModifierKeyName& each) { return word == each.name; });
        if (key == std::end(kModifierKeyNames))
        {
            return std::nullopt;
        }
        flags |= key->flag;
    }
    if (count == 0 || (none && count > 1))
    {
        return std::nullopt;
    }
    return flags;
}

}  // namespace klplatform
