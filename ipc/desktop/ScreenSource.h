#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// The picture the desktop process shows its partner: the real screen, or
// the pattern screen where there is none.
//
// One thread at a time (the session's screen thread).
class ScreenSource
{
public:
    virtual ~ScreenSource() = default;

    virtual std::uint32_t GetWidth() const = 0;
    virtual std::uint32_t GetHeight() const = 0;
    // Brings the picture up to date for frame `frame` after `keys` keys of
    // the partner and answers where it may have changed since the last
    // update (every part of it on the first): nothing outside these areas
    // is compared or sent. Throws CException when the picture is lost.
    virtual std::vector<CRect> Update(std::uint64_t frame, std::uint32_t keys) = 0;
    // The 32-bit picture of the screen's size; valid as long as the source.
    virtual const CBitmapBuffer& GetPicture() const = 0;
};

}  // namespace klshared
