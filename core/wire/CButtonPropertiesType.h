#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// One button of a server message, as the servers send it in a list
// parameter: little-endian u32 button ID, u32 kind, u32 action, u16 count
// and that many UTF-16 units of title, u16 count and units of parameter,
// u32 timer seconds.
class CButtonPropertiesType
{
public:
    // What a button does; also the value reported to whoever showed it.
    using ButtonAction = std::uint32_t;
    static constexpr ButtonAction kActionOpenURL = 4;
    static constexpr ButtonAction kActionAuto = 5;

    struct ButtonProperties
    {
        std::uint32_t buttonID = 0;
        std::uint32_t kind = 0;
        ButtonAction action = 0;
        std::wstring text;
        std::wstring parameter;
        // 0: no timer; otherwise the button presses itself after that long.
        std::uint32_t timerSeconds = 0;
    };

    // One element's bytes; throws CException when they end before the last
    // field. Bytes after the last field are ignored.
    static ButtonProperties FromBytes(const ByteArrayTuple& element);
    static ByteArrayTuple ToBytes(const ButtonProperties& properties);
};

}  // namespace klhelper
