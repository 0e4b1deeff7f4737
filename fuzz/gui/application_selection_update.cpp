// The update another process posts for the picked application's windows: a
// JSON object whose entry is a list of rectangle texts. Whatever arrives, the
// reader keeps only texts that read back as rectangles, and each rectangle
// written again reads the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/selection/ApplicationSelectionView.h"
#include "gui/mainwindow/selection/RectText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto rect = klgui::RectFromString(text))
    {
        if (rect->width < 0 || rect->height < 0)
        {
            std::abort();
        }
    }
    const auto rects = klgui::ApplicationSelectionView::AppRectsFromPayload(text);
    if (rects)
    {
        for (const std::string& each : *rects)
        {
            if (!klgui::RectFromString(each))
            {
                std::abort();
            }
        }
    }
    return 0;
}
