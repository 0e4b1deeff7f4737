#pragma once

#include <cstdint>
#include <vector>

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// The picture of a screenshot answer: rows of width × 4 bytes, blue, green,
// red and an unused byte per pixel.
struct ScreenshotPicture
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

enum class ScreenshotAnswerResult
{
    kOk,
    // No pixel data: nothing to save.
    kNoData,
    // Width or height not positive.
    kInvalidDimensions,
    // The pixel data is not width × height × 4 bytes long.
    kWrongSize,
};

// Reads parameters 2 (width), 3 (height) and 4 (pixel data) of an answer to
// the screenshot request. Logs what it refuses.
ScreenshotAnswerResult ReadScreenshotAnswer(const klhelper::BCommand& answer,
                                            ScreenshotPicture& picture);

}  // namespace klgui
