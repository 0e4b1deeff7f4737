#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace klshared
{
class CBitmapBuffer;
}

namespace klgui
{

// Watches a few pixels of a remote screen's decoded bitmap, for runs that
// measure how fast the partner's screen reaches this side: each time a
// decoded update leaves the points showing other colours than before, one
// log line says when, on the monotonic clock that every process of the
// machine shares, and what they show:
//   "Remote screen probe: at 123456789 us shows FF8000,000000,..."
// (microseconds; one RRGGBB word per point, in the order given). The points
// come from the environment (KL_REMOTE_SCREEN_PROBE="x:y,x:y,..."); without
// it there is no probe.
//
// The decoding thread's own.
class RemoteScreenProbe
{
public:
    struct Point
    {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
    };

    // The probe that the environment asks for; none when it asks for none
    // or names its points wrongly (logged).
    static std::unique_ptr<RemoteScreenProbe> FromEnvironment();
    // The points of "x:y,x:y,..." (decimal, at most 1024 of them); none for
    // anything else.
    static std::optional<std::vector<Point>> ParsePoints(const std::string& text);

    explicit RemoteScreenProbe(std::vector<Point> points);

    // Reads the points from `bitmap` (those outside it as 0) after an
    // update decoded at `decoded`, and logs them when they changed.
    void Look(const klshared::CBitmapBuffer& bitmap, std::chrono::steady_clock::time_point decoded);

private:
    const std::vector<Point> m_points;
    std::vector<std::uint32_t> m_shown;
    bool m_looked = false;
};

}  // namespace klgui
