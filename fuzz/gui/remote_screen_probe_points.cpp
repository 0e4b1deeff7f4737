// The points of the remote screen's probe as the environment names them:
// whatever the text, the reader answers points within the coordinates'
// range, never more than it allows, and the same points written again read
// the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/client/screen/RemoteScreenProbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto points = klgui::RemoteScreenProbe::ParsePoints(text);
    if (!points)
    {
        return 0;
    }
    if (points->empty() || points->size() > 1024)
    {
        std::abort();
    }
    std::string written;
    for (const auto& point : *points)
    {
        if (point.x > 65535 || point.y > 65535)
        {
            std::abort();
        }
        written +=
            (written.empty() ? "" : ",") + std::to_string(point.x) + ":" + std::to_string(point.y);
    }
    const auto again = klgui::RemoteScreenProbe::ParsePoints(written);
    if (!again || again->size() != points->size())
    {
        std::abort();
    }
    for (std::size_t i = 0; i < points->size(); ++i)
    {
        if ((*again)[i].x != (*points)[i].x || (*again)[i].y != (*points)[i].y)
        {
            std::abort();
        }
    }
    return 0;
}
