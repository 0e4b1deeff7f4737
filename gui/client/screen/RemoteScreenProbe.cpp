#include "gui/client/screen/RemoteScreenProbe.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klgui
{
namespace
{
constexpr std::size_t kMostPoints = 1024;
constexpr std::uint32_t kLargestCoordinate = 65535;

// A decimal number of `text` from `position` up to `stop` (or the end).
std::optional<std::uint32_t> Number(const std::string& text, std::size_t& position, char stop)
{
    std::uint32_t value = 0;
    const std::size_t first = position;
    while (position < text.size() && text[position] != stop)
    {
        const char digit = text[position];
        if (digit < '0' || digit > '9' || position - first >= 5)
        {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        ++position;
    }
    if (position == first || value > kLargestCoordinate)
    {
        return std::nullopt;
    }
    return value;
}
}  // namespace

std::unique_ptr<RemoteScreenProbe> RemoteScreenProbe::FromEnvironment()
{
    const char* text = std::getenv("KL_REMOTE_SCREEN_PROBE");
    if (text == nullptr || *text == '\0')
    {
        return nullptr;
    }
    auto points = ParsePoints(text);
    if (!points)
    {
        klhelper::Log(L"Remote screen probe: KL_REMOTE_SCREEN_PROBE names no points, no probe",
                      klhelper::LogLevelWarning);
        return nullptr;
    }
    return std::make_unique<RemoteScreenProbe>(std::move(*points));
}

std::optional<std::vector<RemoteScreenProbe::Point>> RemoteScreenProbe::ParsePoints(
    const std::string& text)
{
    std::vector<Point> points;
    std::size_t position = 0;
    while (position < text.size())
    {
        const auto x = Number(text, position, ':');
        if (!x || position >= text.size())
        {
            return std::nullopt;
        }
        ++position;
        const auto y = Number(text, position, ',');
        if (!y || points.size() == kMostPoints)
        {
            return std::nullopt;
        }
        points.push_back(Point{*x, *y});
        if (position < text.size() && ++position == text.size())
        {
            return std::nullopt;  // a comma at the end
        }
    }
    if (points.empty())
    {
        return std::nullopt;
    }
    return points;
}

RemoteScreenProbe::RemoteScreenProbe(std::vector<Point> points)
    : m_points(std::move(points)), m_shown(m_points.size())
{
}

void RemoteScreenProbe::Look(const klshared::CBitmapBuffer& bitmap,
                             std::chrono::steady_clock::time_point decoded)
{
    bool changed = !m_looked;
    m_looked = true;
    const bool readable = bitmap.GetBitsPerPixel() == 32;
    for (std::size_t i = 0; i < m_points.size(); ++i)
    {
        const Point& point = m_points[i];
        const std::uint32_t pixel =
            readable && point.x < bitmap.GetWidth() && point.y < bitmap.GetHeight()
                ? *bitmap.Pixel32(point.x, point.y) & 0x00FFFFFFu
                : 0;
        changed = changed || pixel != m_shown[i];
        m_shown[i] = pixel;
    }
    if (!changed)
    {
        return;
    }
    std::string colours;
    colours.reserve(m_shown.size() * 7);
    char word[8];
    for (const std::uint32_t pixel : m_shown)
    {
        std::snprintf(word, sizeof(word), "%06X", static_cast<unsigned>(pixel));
        colours += colours.empty() ? "" : ",";
        colours += word;
    }
    const auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(decoded.time_since_epoch());
    klhelper::Log(klhelper::LogFormat(L"Remote screen probe: at %1% us shows %2%") %
                      static_cast<std::int64_t>(since.count()) % klhelper::Utf8ToWString(colours),
                  klhelper::LogLevelInfo);
}

}  // namespace klgui
