// An in-app message's page as the server sends it: any bytes are read
// without a crash into a title and a text within the window's limit, with
// no blank at either end of the text and never two empty lines in a row.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "gui/mainwindow/ads/AdPageText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    const auto page =
        klgui::AdPageText::Read(std::string(reinterpret_cast<const char*>(data), size));
    klfuzz::Require(page.text.size() <= klgui::AdPageText::kMaximumText);
    klfuzz::Require(page.title.size() <= klgui::AdPageText::kMaximumText);
    klfuzz::Require(page.text.find("\n\n\n") == std::string::npos);
    if (!page.text.empty())
    {
        klfuzz::Require(page.text.front() != ' ' && page.text.front() != '\n');
        klfuzz::Require(page.text.back() != ' ' && page.text.back() != '\n');
    }
    return 0;
}
