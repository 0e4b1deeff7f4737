#include "platform/application/windows/input/WindowInput.h"

#include <algorithm>
#include <cctype>

namespace klplatform
{
namespace
{

struct NamedKey
{
    const char* name;
    std::uint16_t keyCode;
    const char* characters;
};

// The Mac's virtual key numbers, with the characters each key types there.
constexpr NamedKey kNamedKeys[] = {
    {"return", 36, "\r"},
    {"tab", 48, "\t"},
    {"space", 49, " "},
    {"backspace", 51, "\x7f"},
    {"escape", 53, "\x1b"},
    {"command", 55, ""},
    {"shift", 56, ""},
    {"option", 58, ""},
    {"control", 59, ""},
    {"delete", 117, ""},
    {"left", 123, ""},
    {"right", 124, ""},
    {"down", 125, ""},
    {"up", 126, ""},
    // The keys of the navigation block and the function keys: the Mac types
    // no character for them that a remote screen would send.
    {"home", 115, ""},
    {"end", 119, ""},
    {"pageup", 116, ""},
    {"pagedown", 121, ""},
    {"f1", 122, ""},
    {"f2", 120, ""},
    {"f3", 99, ""},
    {"f4", 118, ""},
    {"f5", 96, ""},
    {"f6", 97, ""},
    {"f7", 98, ""},
    {"f8", 100, ""},
    {"f9", 101, ""},
    {"f10", 109, ""},
    {"f11", 103, ""},
    {"f12", 111, ""},
};

}  // namespace

std::optional<KeyInput> KeyInputForName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedKey& key : kNamedKeys)
    {
        if (lower == key.name)
        {
            KeyInput input;
            input.keyCode = key.keyCode;
            input.characters = key.characters;
            return input;
        }
    }
    // One character (one UTF-8 sequence), typed as it is.
    const auto lead = name.empty() ? 0 : static_cast<unsigned char>(name[0]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
    if (name.empty() || name.size() != length || lead < 0x20 || lead == 0x7f)
    {
        return std::nullopt;
    }
    KeyInput input;
    input.characters = name;
    return input;
}

}  // namespace klplatform
