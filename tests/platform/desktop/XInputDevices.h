#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace klplatform
{

// Whether the display's input device of that name is on, as the X server's
// own client for its devices (xinput) reads it; none when it has no such
// device or xinput could not be run.
inline std::optional<bool> DeviceEnabledByXinput(const std::string& device)
{
    const std::string command =
        "xinput --list-props \"" + device + "\" 2>/dev/null | grep 'Device Enabled'";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr)
    {
        return std::nullopt;
    }
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, output) != nullptr)
    {
        text += buffer;
    }
    ::pclose(output);
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
    {
        return std::nullopt;
    }
    return text.find('1', colon) != std::string::npos;
}

// The devices of the tests' Xvfb: its own keyboard and mouse, and the XTEST
// devices that posted input comes through.
constexpr const char* kXvfbKeyboard = "Xvfb keyboard";
constexpr const char* kXvfbMouse = "Xvfb mouse";
constexpr const char* kXTestKeyboard = "Virtual core XTEST keyboard";
constexpr const char* kXTestPointer = "Virtual core XTEST pointer";

}  // namespace klplatform
