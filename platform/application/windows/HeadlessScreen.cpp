/*
 * Holds the size and reserved edges of a simulated screen behind one mutex, and estimates text
 * size from fixed character and line measures instead of a font. Frame and edges are read and set
 * separately, each as a whole.
 */
#include "platform/application/windows/HeadlessWindow.h"

#include <algorithm>
#include <mutex>

// The one screen of the headless layer and how text measures on it.
namespace klplatform
{
namespace
{

// A laptop screen; every window of the headless layer is on it.
constexpr WindowFrame kLaptopScreen{0, 0, 1440, 900};

std::mutex g_mainScreenMutex;
WindowFrame g_mainScreen = kLaptopScreen;
ScreenEdges g_mainScreenEdges;

}  // namespace

WindowFrame MainScreenFrame()
{
    std::lock_guard<std::mutex> lock(g_mainScreenMutex);
    return g_mainScreen;
}

void SetMainScreenSize(double width, double height)
{
    // A size that is not positive is ignored and the former screen stays.
    if (width <= 0 || height <= 0)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mainScreenMutex);
    g_mainScreen = {0, 0, width, height};
}

ScreenEdges MainScreenReservedEdges()
{
    std::lock_guard<std::mutex> lock(g_mainScreenMutex);
    return g_mainScreenEdges;
}

void SetMainScreenReservedEdges(const ScreenEdges& edges)
{
    std::lock_guard<std::mutex> lock(g_mainScreenMutex);
    // Negative edges become 0, so a reserved edge never enlarges the usable area.
    g_mainScreenEdges = {std::max(0.0, edges.top), std::max(0.0, edges.bottom),
                         std::max(0.0, edges.left), std::max(0.0, edges.right)};
}

std::pair<double, double> TextMetrics::Measure(const std::wstring& text, double maximumWidth)
{
    // 0 stands for no limit. With a limit a line holds at least one character, which also keeps
    // the division below from dividing by zero.
    const std::size_t perLine =
        maximumWidth > 0
            ? std::max<std::size_t>(1, static_cast<std::size_t>(maximumWidth / kCharacterWidth))
            : 0;
    std::size_t widest = 0;
    std::size_t lines = 0;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = text.find(L'\n', start);
        const std::size_t length = (end == std::wstring::npos ? text.size() : end) - start;
        if (perLine == 0 || length <= perLine)
        {
            widest = std::max(widest, length);
            ++lines;
        }
        else
        {
            widest = std::max(widest, perLine);
            // Rounds up: 25 characters at 10 per line give (25 + 9) / 10 = 3 lines.
            lines += (length + perLine - 1) / perLine;
        }
        // Tested after counting, so an empty text measures one line and a trailing newline adds an
        // empty one.
        if (end == std::wstring::npos)
        {
            break;
        }
        start = end + 1;
    }
    return {static_cast<double>(widest) * kCharacterWidth,
            static_cast<double>(lines) * kLineHeight};
}

}  // namespace klplatform
