#include "gui/widgets/whiteboard/ScreenshotAnswer.h"

#include <cstring>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klgui
{
namespace
{

constexpr std::uint8_t kWidthParam = 2;
constexpr std::uint8_t kHeightParam = 3;
constexpr std::uint8_t kPixelsParam = 4;
constexpr std::uint64_t kBytesPerPixel = 4;

}  // namespace

ScreenshotAnswerResult ReadScreenshotAnswer(const klhelper::BCommand& answer,
                                            ScreenshotPicture& picture)
{
    const klhelper::ByteArrayTuple pixels = answer.GetParam(kPixelsParam);
    if (pixels.length == 0 || !pixels.data)
    {
        return ScreenshotAnswerResult::kNoData;
    }
    const std::int32_t width = answer.GetParamInt(kWidthParam).second;
    const std::int32_t height = answer.GetParamInt(kHeightParam).second;
    if (width <= 0 || height <= 0)
    {
        klhelper::Log(L"Buffer dimensions invalid when getting buffer from desktop.",
                      klhelper::LogLevelError);
        return ScreenshotAnswerResult::kInvalidDimensions;
    }
    // In 64 bits: the product of two 32-bit sides does not fit in 32.
    const std::uint64_t expected =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * kBytesPerPixel;
    if (expected != pixels.length)
    {
        klhelper::Log(klhelper::LogFormat(L"Screenshot answer refused: %1% bytes of pixels for "
                                          L"%2% x %3% pixels") %
                          pixels.length % width % height,
                      klhelper::LogLevelError);
        return ScreenshotAnswerResult::kWrongSize;
    }
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(pixels.length);
    std::memcpy(picture.pixels.data(), pixels.data.get(), pixels.length);
    return ScreenshotAnswerResult::kOk;
}

}  // namespace klgui
