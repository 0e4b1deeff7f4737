#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{

// The init command of a Theora stream (command type 41, session class 4):
// the stream's geometry and the three header packets a decoder is set up
// with. Wire parameters: 245 = 5 (u32), 244 = 1 (u16), 1 the codec type 4
// (u32), 30 width and 31 height (u32), 10 the identification, 11 the
// comment and 12 the setup header packet, each as libtheora wrote it.
struct TheoraInitParameters
{
    static constexpr std::uint8_t kParamRouting = 245;
    static constexpr std::uint32_t kRoutingValue = 5;
    static constexpr std::uint8_t kParamVersion = 244;
    static constexpr std::uint16_t kVersionValue = 1;
    static constexpr std::uint8_t kParamWidth = 30;
    static constexpr std::uint8_t kParamHeight = 31;
    static constexpr std::uint8_t kParamFirstHeader = 10;
    static constexpr std::uint8_t kSessionCommandClass = 4;

    // Read as signed: a peer's garbage shows as what it is.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Identification, comment, setup; empty when absent.
    std::array<klhelper::ByteArrayTuple, 3> headers;

    // A new init command with these parameters.
    std::shared_ptr<klhelper::BCommand> Write() const;
    // What a received command holds (absent parameters read as 0 or empty).
    static TheoraInitParameters Read(const klhelper::BCommand& command);
};

}  // namespace klmultimedia
